// Skid marks of both games' cars.
#include "game/skid_marks.hpp"

#include "assets/object_loader_registry.hpp"
#include "game/camera_control.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/world_quad_table.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::game {

// Lays marks behind sliding wheels and fades them out, using a fixed pool of segments.
// update_skid_mark takes a segment from the free list for a wheel, stretches its quad while the
// slide stays straight, and moves it to the active list when the slide ends or bends.
// fade_skid_marks works only on the active list and returns spent segments to the free list; an
// open segment is on neither list. reset_skid_marks must run before the first mark, because the
// free list starts out empty.
SkidMarks skid_marks;

namespace {

constexpr std::int32_t skid_draw_mode = 5;

void push_segment(SkidMarkSegment*& list, SkidMarkSegment& s) {
  s.previous = nullptr;
  s.next = list;
  if (list != nullptr) list->previous = &s;
  list = &s;
}

void unlink_segment(SkidMarkSegment*& list, SkidMarkSegment& s) {
  if (s.previous != nullptr)
    s.previous->next = s.next;
  else if (list == &s)
    list = s.next;
  if (s.next != nullptr) s.next->previous = s.previous;
  s.next = s.previous = nullptr;
}

void release_segment(SkidMarkSegment& s) {
  unlink_segment(skid_marks.active_list, s);
  if (s.quad >= 0) free_surface_quad(s.quad);
  s.quad = -1;
  push_segment(skid_marks.free_list, s);
}

AssetHandle skid_texture() {
  AssetHandle handle = no_asset;
  find_texture_handle("SKID04", &handle);
  return handle;
}

// With at most one open segment on each of the 32 trails, at least 17 of the 49 are free or active
// once the pool has been reset, so null comes back only before that.
SkidMarkSegment* take_segment() {
  SkidMarks& m = skid_marks;
  if (m.free_list == nullptr && m.active_list != nullptr) {
    // The farthest mark from the camera makes way; the last listed one stays out of the contest
    // unless it is the only one.
    SkidMarkSegment* farthest = m.active_list;
    float best = -1.0f;
    for (SkidMarkSegment* s = m.active_list; s != nullptr && (s->next != nullptr || s == m.active_list);
         s = s->next) {
      const Vec3 d = s->centre - camera_position;
      const float d2 = dot(d, d);
      if (d2 > best) {
        best = d2;
        farthest = s;
      }
    }
    release_segment(*farthest);
  }
  SkidMarkSegment* s = m.free_list;
  if (s == nullptr) return nullptr;
  unlink_segment(m.free_list, *s);
  s->quad = allocate_surface_quad(skid_texture(), 1.0f, skid_draw_mode);
  return s;
}

// The wheel's corner points and the mark's alpha.
std::uint8_t wheel_corners(std::int32_t car, std::int32_t wheel, std::uint16_t level,
                           std::array<Vec3, 2>& corners, Vec3& centre) {
  const auto c = static_cast<std::size_t>(car);
  const CarRaceRecord& race = car_race_records[c];
  const CarSimRecord& sim = car_sim_records[c];
  const auto w = static_cast<std::size_t>(wheel);
  // Flipping the lowest bit pairs wheel 0 with 1 and 2 with 3; the line between the two gives the
  // direction of the mark's width.
  const std::size_t pair = w ^ 1u;
  const Vec3 p = race.wheel_position[w];
  Vec3 d = race.wheel_position[pair] - p;
  d.y += sim.render_suspension[pair] - sim.render_suspension[w];
  const float length = std::sqrt(dot(d, d));
  d = length > 0.0f ? d * (1.0f / length) : Vec3{1.0f, 0.0f, 0.0f};
  corners[0] = p - d * 0.75f;
  corners[1] = p + d * 0.75f;
  corners[0].y += 0.8f;
  corners[1].y += 0.8f;
  centre = p;
  if (car != viewed_car && sim.driven_here == 0) return 255;
  // Squaring makes light skids fainter: level 128 gives 64, while 256 and above end at 255. The
  // arithmetic is in 32 unsigned bits because 65535 squared would overflow an int.
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(std::uint32_t{level} * level / 256u, 255u));
}

void put_quad(SkidMarkTrail& trail, SkidMarkSegment& s) {
  const QuadCorners q{{{trail.start_corners[0].x, trail.start_corners[0].y, trail.start_corners[0].z},
                       {trail.start_corners[1].x, trail.start_corners[1].y, trail.start_corners[1].z},
                       {trail.corners[1].x, trail.corners[1].y, trail.corners[1].z},
                       {trail.corners[0].x, trail.corners[0].y, trail.corners[0].z}}};
  if (s.quad >= 0) set_surface_quad_corners(s.quad, q, static_cast<float>(255 - s.alpha) / 255.0f);
}

void close_trail(SkidMarkTrail& trail) {
  SkidMarkSegment* s = trail.open;
  if (s == nullptr) return;
  // take_segment measures this midpoint against the camera. start_time stays at the last update,
  // so the fade counts from then.
  s->centre = (trail.start + trail.current) * 0.5f;
  push_segment(skid_marks.active_list, *s);
  trail.open = nullptr;
}

void start_trail(SkidMarkTrail& trail, std::int32_t car, std::int32_t wheel, std::uint16_t level) {
  SkidMarkSegment* s = take_segment();
  if (s == nullptr) return;
  trail.open = s;
  // Zero means that no direction is fixed yet; update_skid_mark sets one once the wheel has moved
  // far enough.
  trail.length_sq = 0.0f;
  trail.direction = {};
  s->alpha = wheel_corners(car, wheel, level, trail.corners, trail.current);
  s->start_time = game::now_ms();
  trail.start = trail.current;
  trail.start_corners = trail.corners;
  put_quad(trail, *s);
}

std::size_t list_length(const SkidMarkSegment* s) {
  std::size_t n = 0;
  for (; s != nullptr; s = s->next) ++n;
  return n;
}

} // namespace

void reset_skid_marks() {
  SkidMarks& m = skid_marks;
  // The quads go back first, since filling the segments wipes their numbers.
  for (SkidMarkSegment& s : m.segments)
    if (s.quad >= 0) free_surface_quad(s.quad);
  m.trails.fill(SkidMarkTrail{});
  m.segments.fill(SkidMarkSegment{});
  m.active_list = nullptr;
  m.free_list = nullptr;
  for (std::size_t i = skid_mark_segment_count; i-- > 0;) push_segment(m.free_list, m.segments[i]);
}

void update_skid_mark(std::int32_t car, std::int32_t wheel, bool skidding, std::uint16_t level) {
  if (car < 0 || car >= 8 || wheel < 0 || wheel > 3) return;
  SkidMarkTrail& trail = skid_marks.trails[static_cast<std::size_t>(car * 4 + wheel)];
  const CarSimRecord& sim = car_sim_records[static_cast<std::size_t>(car)];
  const bool laying =
      skidding && sim.surface_code[static_cast<std::size_t>(wheel)] == 0 && sim.reset_countdown == -1;
  if (!laying) return close_trail(trail);
  if (trail.open == nullptr) return start_trail(trail, car, wheel, level);

  SkidMarkSegment& s = *trail.open;
  s.alpha = wheel_corners(car, wheel, level, trail.corners, trail.current);
  s.start_time = game::now_ms();
  const Vec3 v = trail.current - trail.start;
  const float v2 = dot(v, v);
  // With direction (1, 0, 0), v = (3, 0, 0.5) is off the line by 0.25 squared and the mark grows;
  // (3, 0, 1.2) gives 1.44, above 1, so a new mark begins. One also begins when the wheel is
  // nearer the start than when the direction was fixed.
  if (trail.length_sq > 0.0f) {
    const float along = dot(v, trail.direction);
    const Vec3 off = v - trail.direction * along;
    if (dot(off, off) > 1.0f || trail.length_sq > v2) {
      close_trail(trail);
      return start_trail(trail, car, wheel, level);
    }
  } else if (v2 > 0.1f) {
    trail.direction = v * (1.0f / std::sqrt(v2));
    trail.length_sq = v2;
  }
  put_quad(trail, s);
}

std::size_t free_skid_segment_count() { return list_length(skid_marks.free_list); }

std::size_t active_skid_segment_count() { return list_length(skid_marks.active_list); }

void fade_skid_marks() {
  const auto n = static_cast<float>(free_skid_segment_count());
  const std::int32_t now = game::now_ms();
  for (SkidMarkSegment* s = skid_marks.active_list; s != nullptr;) {
    // Read before the release, which relinks s into the free list.
    SkidMarkSegment* next = s->next;
    // Rises from (255 - alpha) / 255, the value put_quad uses. With 10 segments free the span is
    // 2200 ms: alpha 255 starts at 0 and lasts all of it, alpha 51 starts at 0.8 and is gone after
    // about 440 ms.
    const float t =
        (static_cast<float>(now - s->start_time) / (20.0f * n + 2000.0f) * 255.0f + 255.0f - s->alpha) /
        255.0f;
    if (t > 1.0f)
      release_segment(*s);
    else if (s->quad >= 0)
      set_surface_quad_transparency(s->quad, t);
    s = next;
  }
}

} // namespace tvl::game
