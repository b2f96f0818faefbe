// Skid marks and the crash flash of the older game's cars.
#include "cgm/car_effects.hpp"

#include "cgm/car_sounds.hpp"
#include "cgm/object_callbacks.hpp"
#include "cgm/race_models.hpp"
#include "cgm/track_objects.hpp"
#include "assets/object_loader_registry.hpp"
#include "game/camera_control.hpp"
#include "game/car_records.hpp"
#include "game/crash_flash.hpp"
#include "game/game_clock.hpp"
#include "game/object_tree.hpp"
#include "game/random_numbers.hpp"
#include "game/world_quad_table.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::cgm {

SkidMarks skid_marks;
std::array<SmokeRing, 8> smoke_rings{};
void (*apply_wrecked_model)(std::int32_t car) = nullptr;
std::array<std::int32_t, 8> crash_flash_objects = [] {
  std::array<std::int32_t, 8> objects{};
  objects.fill(-1);
  return objects;
}();

namespace {

constexpr std::int32_t skid_draw_mode = 5;

std::int32_t now_ms() { return static_cast<std::int32_t>(game::millisecond_clock.load()); }

void push_front(SkidMarkSegment*& list, SkidMarkSegment& s) {
  s.previous = nullptr;
  s.next = list;
  if (list != nullptr) list->previous = &s;
  list = &s;
}

void unlink(SkidMarkSegment*& list, SkidMarkSegment& s) {
  if (s.previous != nullptr)
    s.previous->next = s.next;
  else if (list == &s)
    list = s.next;
  if (s.next != nullptr) s.next->previous = s.previous;
  s.next = s.previous = nullptr;
}

void release_segment(SkidMarkSegment& s) {
  unlink(skid_marks.active_list, s);
  if (s.quad >= 0) game::free_surface_quad(s.quad);
  s.quad = -1;
  push_front(skid_marks.free_list, s);
}

AssetHandle skid_texture() {
  AssetHandle handle = no_asset;
  find_texture_handle("SKID04", &handle);
  return handle;
}

SkidMarkSegment* take_segment() {
  SkidMarks& m = skid_marks;
  if (m.free_list == nullptr && m.active_list != nullptr) {
    // The farthest mark from the camera makes way; the last listed one stays out of the contest
    // unless it is the only one.
    SkidMarkSegment* farthest = m.active_list;
    float best = -1.0f;
    for (SkidMarkSegment* s = m.active_list; s != nullptr && (s->next != nullptr || s == m.active_list);
         s = s->next) {
      const game::Vec3 d = s->centre - game::camera_position;
      const float d2 = game::dot(d, d);
      if (d2 > best) {
        best = d2;
        farthest = s;
      }
    }
    release_segment(*farthest);
  }
  SkidMarkSegment* s = m.free_list;
  if (s == nullptr) return nullptr;
  unlink(m.free_list, *s);
  s->quad = game::allocate_surface_quad(skid_texture(), 1.0f, skid_draw_mode);
  return s;
}

// The wheel's corner points and the mark's alpha.
std::uint8_t wheel_corners(std::int32_t car, std::int32_t wheel, std::array<game::Vec3, 2>& corners,
                           game::Vec3& centre) {
  const auto c = static_cast<std::size_t>(car);
  const game::CarRaceRecord& race = game::car_race_records[c];
  const game::CarSimRecord& sim = game::car_sim_records[c];
  const auto w = static_cast<std::size_t>(wheel);
  const std::size_t pair = w ^ 1u;
  const game::Vec3 p = race.wheel_position[w];
  game::Vec3 d = race.wheel_position[pair] - p;
  d.y += sim.render_suspension[pair] - sim.render_suspension[w];
  const float length = std::sqrt(game::dot(d, d));
  d = length > 0.0f ? d * (1.0f / length) : game::Vec3{1.0f, 0.0f, 0.0f};
  corners[0] = p - d * 0.75f;
  corners[1] = p + d * 0.75f;
  corners[0].y += 0.8f;
  corners[1].y += 0.8f;
  centre = p;
  if (car != game::viewed_car && sim.driven_here == 0) return 255;
  const std::uint16_t m = std::max(skid_level(car, 0, wheel), skid_level(car, 1, wheel));
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(std::uint32_t{m} * m / 256u, 255u));
}

void put_quad(SkidMarkTrail& trail, SkidMarkSegment& s) {
  const game::QuadCorners q{{{trail.start_corners[0].x, trail.start_corners[0].y, trail.start_corners[0].z},
                             {trail.start_corners[1].x, trail.start_corners[1].y, trail.start_corners[1].z},
                             {trail.corners[1].x, trail.corners[1].y, trail.corners[1].z},
                             {trail.corners[0].x, trail.corners[0].y, trail.corners[0].z}}};
  if (s.quad >= 0) game::set_surface_quad_corners(s.quad, q, static_cast<float>(255 - s.alpha) / 255.0f);
}

void close_trail(SkidMarkTrail& trail) {
  SkidMarkSegment* s = trail.open;
  if (s == nullptr) return;
  s->centre = (trail.start + trail.current) * 0.5f;
  push_front(skid_marks.active_list, *s);
  trail.open = nullptr;
}

void start_trail(SkidMarkTrail& trail, std::int32_t car, std::int32_t wheel) {
  SkidMarkSegment* s = take_segment();
  if (s == nullptr) return;
  trail.open = s;
  trail.length_sq = 0.0f;
  trail.direction = {};
  s->alpha = wheel_corners(car, wheel, trail.corners, trail.current);
  s->start_time = now_ms();
  trail.start = trail.current;
  trail.start_corners = trail.corners;
  put_quad(trail, *s);
}

} // namespace

void reset_skid_marks() {
  SkidMarks& m = skid_marks;
  for (SkidMarkSegment& s : m.segments)
    if (s.quad >= 0) game::free_surface_quad(s.quad);
  m.trails.fill(SkidMarkTrail{});
  m.segments.fill(SkidMarkSegment{});
  m.active_list = nullptr;
  m.free_list = nullptr;
  for (std::size_t i = skid_mark_segment_count; i-- > 0;) push_front(m.free_list, m.segments[i]);
}

void update_skid_mark(std::int32_t car, std::int32_t wheel, bool skidding) {
  if (car < 0 || car >= 8 || wheel < 0 || wheel > 3) return;
  SkidMarkTrail& trail = skid_marks.trails[static_cast<std::size_t>(car * 4 + wheel)];
  const game::CarSimRecord& sim = game::car_sim_records[static_cast<std::size_t>(car)];
  const bool laying =
      skidding && sim.surface_code[static_cast<std::size_t>(wheel)] == 0 && sim.reset_countdown == -1;
  if (!laying) return close_trail(trail);
  if (trail.open == nullptr) return start_trail(trail, car, wheel);

  SkidMarkSegment& s = *trail.open;
  s.alpha = wheel_corners(car, wheel, trail.corners, trail.current);
  s.start_time = now_ms();
  const game::Vec3 v = trail.current - trail.start;
  const float v2 = game::dot(v, v);
  if (trail.length_sq > 0.0f) {
    const float along = game::dot(v, trail.direction);
    const game::Vec3 off = v - trail.direction * along;
    if (game::dot(off, off) > 1.0f || trail.length_sq > v2) {
      close_trail(trail);
      return start_trail(trail, car, wheel);
    }
  } else if (v2 > 0.1f) {
    trail.direction = v * (1.0f / std::sqrt(v2));
    trail.length_sq = v2;
  }
  put_quad(trail, s);
}

std::size_t free_skid_segment_count() {
  std::size_t n = 0;
  for (const SkidMarkSegment* s = skid_marks.free_list; s != nullptr; s = s->next) ++n;
  return n;
}

void fade_skid_marks() {
  const auto n = static_cast<float>(free_skid_segment_count());
  const std::int32_t now = now_ms();
  for (SkidMarkSegment* s = skid_marks.active_list; s != nullptr;) {
    SkidMarkSegment* next = s->next;
    const float t =
        (static_cast<float>(now - s->start_time) / (20.0f * n + 2000.0f) * 255.0f + 255.0f - s->alpha) /
        255.0f;
    if (t > 1.0f)
      release_segment(*s);
    else if (s->quad >= 0)
      game::set_surface_quad_transparency(s->quad, t);
    s = next;
  }
}

namespace {

constexpr std::int32_t body_smoke = 4;
constexpr std::uint32_t smoke_object_flags = 0x108800;
constexpr std::uint32_t puff_flags = 0x108000;

struct PuffParameter {
  std::uint32_t asset = 0;
  bool flag = false;
  std::int32_t wheel = 0;
  std::int32_t growth = 0;
  std::int32_t intensity = 0;

  static PuffParameter of(std::int32_t word) {
    const auto w = static_cast<std::uint32_t>(word);
    return {w & 0xFFFF, (w >> 16 & 1) != 0, static_cast<std::int32_t>(w >> 17 & 7),
            static_cast<std::int32_t>(w >> 20 & 15), static_cast<std::int32_t>(w >> 24 & 255)};
  }
  std::int32_t word() const {
    return static_cast<std::int32_t>((asset & 0xFFFF) | (flag ? 1u << 16 : 0u) |
                                     (static_cast<std::uint32_t>(wheel) & 7) << 17 |
                                     (static_cast<std::uint32_t>(growth) & 15) << 20 |
                                     (static_cast<std::uint32_t>(intensity) & 255) << 24);
  }
};

void set_puff_model(std::int32_t object, std::uint32_t asset) {
  if (object < 0 || object >= game::object_tree.node_count()) return;
  const AssetHandle handle = asset < car_model_handle_count ? car_model_handles[asset] : no_asset;
  game::ObjectNode& n = game::object_tree.node(object);
  if (n.model == handle) return;
  n.model = handle;
  ++n.change_count;
}

float frame_scale() { return static_cast<float>(game::arcade_frames_per_display_frame.load()); }

} // namespace

void create_smoke_objects(std::int32_t car) {
  if (car < 0 || car >= 8) return;
  SmokeRing& ring = smoke_rings[static_cast<std::size_t>(car)];
  for (std::int32_t& object : ring.objects) {
    object = game::create_object(car_model_handles[shared_object_base + 24], -1, smoke_object_flags);
    game::object_tree.hide_branch(object, 1);
  }
  ring.position = 0;
}

void start_tyre_smoke(std::int32_t car, std::int32_t wheel, bool flag) {
  if (car < 0 || car >= 8 || wheel < 0 || wheel > body_smoke) return;
  const auto c = static_cast<std::size_t>(car);
  const game::CarSimRecord& sim = game::car_sim_records[c];
  const game::CarRaceRecord& race = game::car_race_records[c];
  if (wheel < body_smoke) {
    if (sim.surface_code[static_cast<std::size_t>(wheel)] == 6 ||
        static_cast<std::int32_t>(race.speedometer) < 10)
      return;
  }
  if (car == game::viewed_car && game::camera_mode < 3) return;
  game::EffectNode* node = game::acquire_effect_node();
  if (node == nullptr) return;
  SmokeRing& ring = smoke_rings[c];
  node->callback = update_smoke_puff;
  node->car_index = static_cast<std::int16_t>(car);
  node->start_time = now_ms();
  node->step_count = 0;
  node->render_object = ring.objects[ring.position];
  ring.position = static_cast<std::uint8_t>(ring.position + 1 >= smoke_ring_size ? 0 : ring.position + 1);

  PuffParameter p;
  p.flag = flag;
  p.wheel = wheel;
  game::Vec3 at = race.position;
  if (wheel == body_smoke) {
    p.asset = static_cast<std::uint32_t>(shared_object_base + 56);
    p.growth = std::min(5, (now_ms() - race.crash_time) / 1024 + 1);
  } else {
    const auto w = static_cast<std::size_t>(wheel);
    const std::int16_t surface = sim.surface_code[w];
    p.asset = static_cast<std::uint32_t>(shared_object_base + (surface == 1               ? 72
                                                               : surface == 2             ? 88
                                                               : race.speedometer < 60.0f ? 24
                                                                                          : 40));
    p.intensity = std::max(skid_level(car, 0, wheel), skid_level(car, 1, wheel));
    at = race.wheel_position[w];
    at.y += sim.render_suspension[w];
  }
  node->parameter = p.word();
  const std::int32_t object = node->render_object;
  if (object >= 0 && object < game::object_tree.node_count()) {
    game::object_tree.show_branch(object, 0);
    game::object_tree.set_transform(object, &at, &game::identity_matrix3);
    set_puff_model(object, p.asset);
  }
  game::activate_effect_node(*node);
}

// A puff's start time holds the time of its last step.
void update_smoke_puff(game::EffectNode& node, std::int32_t run) {
  if (run == 0) return release_effect_node(node);
  const PuffParameter p = PuffParameter::of(node.parameter);
  const std::int32_t steps = ++node.step_count;
  const std::int32_t now = now_ms();
  const float t = static_cast<float>(now - node.start_time) / 8000.0f;
  node.start_time = now;
  const std::int32_t object = node.render_object;
  const bool valid = object >= 0 && object < game::object_tree.node_count();
  const bool body = p.wheel == body_smoke && !p.flag;
  if (steps > (body ? 22 : p.flag ? 4 : 14)) return release_effect_node(node);
  if (!valid) return;
  game::ObjectNode& n = game::object_tree.node(object);
  game::Vec3 at{n.matrix[12], n.matrix[13], n.matrix[14]};
  std::int32_t frame = 0;
  if (body) {
    const float s = frame_scale();
    at.x += 0.5f * s * game::camera_orientation[0] + game::random_float(s);
    at.y += 0.5f * s * game::camera_orientation[3] + game::random_float(s);
    at.z += 0.5f * s * game::camera_orientation[6];
    frame = std::min(steps, 15);
    game::object_tree.set_translucency(object, 255);
    n.flags |= puff_flags;
  } else {
    const float alpha = t >= 1.0f ? 0.0f : (1.0f - t) * static_cast<float>(p.intensity) * 0.66f;
    game::object_tree.set_translucency(object, static_cast<std::int32_t>(alpha));
    frame = steps + 1;
  }
  const game::Vec3 v = game::car_race_records[static_cast<std::size_t>(node.car_index) % 8].velocity;
  at = at + v * (frame_scale() * 4.0f * t);
  game::object_tree.set_transform(object, &at, nullptr);
  set_puff_model(object, p.asset + static_cast<std::uint32_t>(frame));
}

void start_crash_flash(std::int32_t car) {
  if (car < 0 || car >= 8) return;
  game::CarEffectSlot& slot = game::car_race_records[static_cast<std::size_t>(car)].effect_slot[0];
  const std::int32_t object = crash_flash_objects[static_cast<std::size_t>(car)];
  game::arm_crash_flash(slot, static_cast<std::int16_t>(car), object, now_ms(), step_crash_flash);
  if (object >= 0 && object < game::object_tree.node_count()) game::object_tree.show_branch(object, 0);
}

void step_crash_flash(game::CarEffectSlot& slot, std::int32_t run) {
  game::step_crash_flash(
      slot, run, now_ms(),
      [](std::int16_t car) {
        if (apply_wrecked_model != nullptr) apply_wrecked_model(car);
      },
      // Frames 1 to 15 are the shared list's crash-flash models.
      [](std::int32_t object, std::int32_t frame) {
        set_node_shared_model(object, static_cast<std::int16_t>(frame + crash_flash_first_model - 1));
      });
}

} // namespace tvl::cgm
