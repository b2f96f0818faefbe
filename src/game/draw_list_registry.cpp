// The newer game's draw-list registry: registration, track ordering, per-frame marks and lists.
#include "game/draw_list_registry.hpp"

#include <algorithm>
#include <bit>

#include "assets/object_loader_registry.hpp"
#include "game/camera_base.hpp"
#include "game/object_tree.hpp"
#include "game/game_entry.hpp"
#include "game/object_draw_lists.hpp"

namespace tvl::game {

// Keeps three side lists of tree nodes that are drawn in an order of their own, and hands the
// visible ones to the renderer each frame. Loading runs reset, then add_object for the nodes, then
// order_along_track, which sorts the track list and closes it to new entries. Each frame clears
// the marks, sets them through mark_visible, and then the collect methods copy out the marked
// entries. A node's draw_list_slot and its entry's object index point at each other, and entry_of
// accepts a slot only when the two agree.
DrawListRegistry draw_list_registry;

namespace {

// A track distance more than this far behind the viewer (or less than the near limit) moves the
// cursor on.
constexpr float cursor_far = -1000.0f;
constexpr float cursor_near = -50.0f;

bool needs_ordered_draw(const ObjectNode& n) {
  // A node without a valid model counts as needing no order, and no model is looked up for it.
  if (!asset_handle_valid(n.model)) return false;
  return get_model_by_handle(n.model)->needs_ordered_draw != 0;
}

Vec3 position_of(const ObjectNode& n) { return {n.matrix[12], n.matrix[13], n.matrix[14]}; }

ObjectDrawEntry item(const DrawListEntry& e, float depth) {
  const ObjectNode& node = object_tree.node(e.object);
  return {e.object, depth, static_cast<std::uint8_t>(node.flags & node_lod_bits), object_draw_source(node)};
}

} // namespace

// Only the counts go back to 0. Nodes keep their old slots, which entry_of turns down until the
// node is registered again.
void DrawListRegistry::reset() {
  list_a_count_ = 0;
  track_ordered_count_ = 0;
  list_b_count_ = 0;
  cursor_ = 0;
  track_order_enabled_ = true;
}

std::int32_t DrawListRegistry::append(DrawListEntry* list, std::int32_t& count, std::int32_t capacity,
                                      std::int32_t node, std::uint16_t marks) {
  // A full list registers nothing: the node is drawn the ordinary way.
  if (count >= capacity) return -1;
  list[count] = DrawListEntry{marks, 0.0f, node};
  return count++;
}

std::int32_t DrawListRegistry::add_object(std::int32_t node) {
  ObjectNode& n = object_tree.node(node);
  const bool ordered = needs_ordered_draw(n);
  const std::uint16_t marks = ordered ? 0 : draw_mark_unordered;
  // List A is tested before list B, and both before the track order; entry_of has to follow the
  // same precedence.
  if (n.flags & node_list_a) {
    n.draw_list_slot = append(list_a_.data(), list_a_count_, list_a_capacity, node, marks);
    return n.draw_list_slot < 0 ? marks : list_a_count_;
  }
  if (n.flags & node_list_b) {
    n.draw_list_slot = append(list_b_.data(), list_b_count_, list_b_capacity, node, marks);
    return n.draw_list_slot < 0 ? marks : list_b_count_;
  }
  if (track_order_enabled_ && ((n.flags & node_track_ordered) || ordered)) {
    // The slot is written once the list is sorted.
    if (append(track_ordered_.data(), track_ordered_count_, track_ordered_capacity, node, marks) < 0) {
      n.draw_list_slot = -1;
      return marks;
    }
    // A model that needs ordered drawing joins without having the flag, so the flag is set here to
    // record where the node went.
    n.flags |= node_track_ordered;
    return track_ordered_count_;
  }
  return marks;
}

void DrawListRegistry::order_along_track() {
  // From here on add_object leaves the track list alone: an entry appended later would break the
  // sorted order and have no distance key.
  track_order_enabled_ = false;
  std::int32_t i = 0;
  while (i < track_ordered_count_) {
    DrawListEntry& e = track_ordered_[static_cast<std::size_t>(i)];
    ObjectNode& n = object_tree.node(e.object);
    // A node ordered by its parent takes the parent's place on the track, so the two get the same
    // key.
    const ObjectNode& placed =
        ((n.flags & node_ordered_by_parent) && n.parent >= 0) ? object_tree.node(n.parent) : n;
    e.key = game_entry(newer_game_id).track_distance_at(position_of(placed));
    if (e.key != off_track_distance) {
      ++i;
      continue;
    }
    // Off the track: drawn from the front list instead.
    n.flags = (n.flags & 0x06FDFF07u) | node_list_a;
    n.draw_list_slot = append(list_a_.data(), list_a_count_, list_a_capacity, e.object, e.marks);
    // The last entry fills the gap and i stays put, so that entry gets its key on the next pass.
    // The broken order does no harm before the sort.
    e = track_ordered_[static_cast<std::size_t>(--track_ordered_count_)];
  }
  // Stable, so entries at the same distance, such as a parent and its child, keep the order they
  // had in the list.
  std::stable_sort(track_ordered_.begin(), track_ordered_.begin() + track_ordered_count_,
                   [](const DrawListEntry& a, const DrawListEntry& b) { return a.key < b.key; });
  for (std::int32_t k = 0; k < track_ordered_count_; ++k)
    object_tree.node(track_ordered_[static_cast<std::size_t>(k)].object).draw_list_slot = k;
}

// Only the visible bit is cleared; the unordered bit lasts from registration. Until mark_visible
// accepts a node, the collect methods return nothing.
void DrawListRegistry::clear_visible_marks() {
  drawn_this_frame_ = false;
  const auto clear = [](auto& list, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) list[static_cast<std::size_t>(i)].marks &= ~draw_mark_visible;
  };
  clear(list_a_, list_a_count_);
  clear(track_ordered_, track_ordered_count_);
  clear(list_b_, list_b_count_);
}

DrawListEntry* DrawListRegistry::entry_of(std::int32_t node) {
  const ObjectNode& n = object_tree.node(node);
  const std::int32_t slot = n.draw_list_slot;
  DrawListEntry* list = track_ordered_.data();
  std::int32_t count = track_ordered_count_;
  if (n.flags & node_list_a) {
    list = list_a_.data();
    count = list_a_count_;
  } else if (n.flags & node_list_b) {
    list = list_b_.data();
    count = list_b_count_;
  }
  // A slot left over from an earlier registration (the lists were reset, or the node's flags
  // changed lists) names another node's entry or none; such a node is drawn the ordinary way.
  if (slot < 0 || slot >= count || list[slot].object != node) return nullptr;
  return &list[slot];
}

std::uint32_t DrawListRegistry::mark_visible(std::int32_t node, float depth) {
  DrawListEntry* e = entry_of(node);
  if (!e) return 0;
  const ObjectNode& n = object_tree.node(node);
  const bool both_sort_flags = (n.flags & node_alternate_list) && (n.flags & node_ordered_by_parent);
  // A node whose model needs no ordering goes back to the renderer while its translucency is 255,
  // unless both sort flags are set.
  if (!both_sort_flags && (e->marks & draw_mark_unordered) && n.translucency == 255) return 0;
  e->marks |= draw_mark_visible;
  // Only list B takes the frame's depth as key; writing it to a track entry would destroy the
  // sorted distances the cursor relies on.
  if (!(n.flags & node_list_a) && (n.flags & node_list_b)) e->key = depth;
  drawn_this_frame_ = true;
  // The 1 keeps the result non-zero for track-ordered nodes, which have neither list flag.
  return (n.flags & (node_list_a | node_list_b)) | 1u;
}

std::int32_t DrawListRegistry::collect_list_a(std::span<ObjectDrawEntry> out) const {
  if (!drawn_this_frame_) return 0;
  std::size_t k = 0;
  for (std::int32_t i = 0; i < list_a_count_ && k < out.size(); ++i) {
    const DrawListEntry& e = list_a_[static_cast<std::size_t>(i)];
    if (!(e.marks & draw_mark_visible)) continue;
    // The slot's bits travel unchanged in the depth field: slot 3 becomes the float with bit
    // pattern 3, not 3.0.
    out[k++] = item(e, std::bit_cast<float>(object_tree.node(e.object).draw_list_slot));
  }
  return static_cast<std::int32_t>(k);
}

std::pair<std::int32_t, std::int32_t>
DrawListRegistry::collect_list_b(std::span<ObjectDrawEntry> first, std::span<ObjectDrawEntry> second) const {
  if (!drawn_this_frame_) return {0, 0};
  std::size_t a = 0;
  std::size_t b = 0;
  for (std::int32_t i = 0; i < list_b_count_; ++i) {
    const DrawListEntry& e = list_b_[static_cast<std::size_t>(i)];
    if (!(e.marks & draw_mark_visible)) continue;
    const std::uint32_t flags = object_tree.node(e.object).flags;
    if ((flags & node_alternate_list) && (flags & node_ordered_by_parent)) {
      // A full span drops its further entries, but the loop runs on so that the other span can
      // still fill.
      if (b < second.size()) second[b++] = item(e, e.key);
    } else if (a < first.size()) {
      first[a++] = item(e, 0.0f);
    }
  }
  return {static_cast<std::int32_t>(a), static_cast<std::int32_t>(b)};
}

// Moves the cursor from last frame's place rather than searching afresh. With keys 0, 100, 200 and
// so on, the viewer at 1200 facing forward and the cursor at 0, the relative distance is -1200, so
// the cursor climbs to entry 11 (-100); entry 12, at 0, is not below -50. The list must not be
// empty.
void DrawListRegistry::step_track_cursor(bool forward, float viewer) {
  const std::int32_t count = track_ordered_count_;
  const float sign = forward ? 1.0f : -1.0f;
  const auto rel = [&](std::int32_t k) {
    return sign * (track_ordered_[static_cast<std::size_t>(k)].key - viewer);
  };
  std::int32_t c = cursor_;
  if (c >= count - 1) c = 0;
  const float here = rel(c);
  if (here < cursor_far || here > cursor_near) {
    const bool down = (here <= cursor_near) != forward;
    if (down) {
      if (c - 1 >= 0 && rel(c - 1) > cursor_far) {
        --c;
        while (c > 0 && rel(c - 1) > cursor_far) --c;
      }
    } else if (c + 1 < count && rel(c + 1) < cursor_near) {
      ++c;
      while (c + 1 < count && rel(c + 1) < cursor_near) ++c;
    }
  }
  cursor_ = c;
}

std::int32_t DrawListRegistry::collect_track_ordered(std::span<ObjectDrawEntry> out) {
  const std::int32_t count = track_ordered_count_;
  if (!drawn_this_frame_ || count == 0) return 0;
  const GameEntry& newer = game_entry(newer_game_id);
  float viewer = newer.track_distance_at(camera_base_position);
  // A viewer off the track is treated as standing at distance 0.
  if (viewer == off_track_distance) viewer = 0.0f;
  const bool forward = newer.is_view_facing_forward();
  step_track_cursor(forward, viewer);

  std::size_t k = 0;
  // Two full rounds: first the nodes without the depth-write-off flag, then those with it, each
  // round from far to near.
  for (const bool depth_write_off : {false, true}) {
    std::int32_t i = cursor_;
    do {
      const DrawListEntry& e = track_ordered_[static_cast<std::size_t>(i)];
      const bool off = (object_tree.node(e.object).flags & node_depth_write_off) != 0;
      if ((e.marks & draw_mark_visible) && off == depth_write_off && k < out.size()) {
        // The depth is the place in the output, counted on through both rounds, not a distance.
        out[k] = item(e, static_cast<float>(k));
        ++k;
      }
      // Facing forward, five entries with the cursor at 2 go 2, 1, 0, 4, 3: back from the viewer,
      // round the end of the track, and last the entry just ahead.
      i = forward ? (i == 0 ? count - 1 : i - 1) : (i == count - 1 ? 0 : i + 1);
    } while (i != cursor_);
  }
  return static_cast<std::int32_t>(k);
}

void clear_draw_list_marks() { draw_list_registry.clear_visible_marks(); }

} // namespace tvl::game
