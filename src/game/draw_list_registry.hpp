// The newer game's draw-list registry: tree nodes drawn from side lists (front, own depth, and
// ordered along the track) instead of the object renderer's ordinary order.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "render/object_draw_entry.hpp"

namespace tvl::game {

struct DrawListEntry {
  // Bit 0: drawn this frame; bit 1: the node's model does not need ordered drawing.
  std::uint16_t marks = 0;
  // The renderer's depth (list B) or the track distance (track-ordered list).
  float key = 0.0f;
  std::int32_t object = -1;
};

inline constexpr std::uint16_t draw_mark_visible = 0x1;
inline constexpr std::uint16_t draw_mark_unordered = 0x2;

class DrawListRegistry {
public:
  static constexpr std::int32_t list_a_capacity = 512;
  static constexpr std::int32_t track_ordered_capacity = 1024;
  static constexpr std::int32_t list_b_capacity = 512;

  // At each track load: empty lists, cursor 0, registration into the track-ordered list on.
  void reset();
  void set_track_order_enabled(bool enabled) { track_order_enabled_ = enabled; }
  // Registers a tree node by its flags and model; returns the new count of the list it joined,
  // else the marks a new entry would get.
  std::int32_t add_object(std::int32_t node);
  // Once after a world load: keys by track distance, off-track nodes moved to list A, sorted.
  void order_along_track();

  // Renderer side, inside one frame.
  void clear_visible_marks();
  // Non-zero when the registry supplies the node, so the renderer does not list it itself.
  std::uint32_t mark_visible(std::int32_t node, float depth);
  std::int32_t collect_list_a(std::span<ObjectDrawEntry> out) const;
  // First: nodes lacking either of the alternate-list and ordered-by-parent flags (depth 0);
  // second: nodes with both (their depth).
  std::pair<std::int32_t, std::int32_t> collect_list_b(std::span<ObjectDrawEntry> first,
                                                       std::span<ObjectDrawEntry> second) const;
  // Starts at the viewer's place on the track and wraps once round, far to near.
  std::int32_t collect_track_ordered(std::span<ObjectDrawEntry> out);

  std::int32_t list_a_count() const { return list_a_count_; }
  std::int32_t list_b_count() const { return list_b_count_; }
  std::int32_t track_ordered_count() const { return track_ordered_count_; }
  const DrawListEntry& list_a(std::int32_t i) const { return list_a_[static_cast<std::size_t>(i)]; }
  const DrawListEntry& list_b(std::int32_t i) const { return list_b_[static_cast<std::size_t>(i)]; }
  const DrawListEntry& track_ordered(std::int32_t i) const {
    return track_ordered_[static_cast<std::size_t>(i)];
  }
  std::int32_t track_cursor() const { return cursor_; }

private:
  std::int32_t append(DrawListEntry* list, std::int32_t& count, std::int32_t capacity, std::int32_t node,
                      std::uint16_t marks);
  DrawListEntry* entry_of(std::int32_t node);
  void step_track_cursor(bool forward, float viewer);

  std::array<DrawListEntry, list_a_capacity> list_a_{};
  std::int32_t list_a_count_ = 0;
  std::array<DrawListEntry, track_ordered_capacity> track_ordered_{};
  std::int32_t track_ordered_count_ = 0;
  std::array<DrawListEntry, list_b_capacity> list_b_{};
  std::int32_t list_b_count_ = 0;
  bool track_order_enabled_ = true;
  bool drawn_this_frame_ = false;
  std::int32_t cursor_ = 0;
};

// Main thread only: the newer game's loading code fills it, the render step marks and collects.
extern DrawListRegistry draw_list_registry;

// Before the tree walk of a newer-game frame.
void clear_draw_list_marks();

} // namespace tvl::game
