// Skid marks both games lay behind sliding wheels: one trail per car wheel, each drawing its open
// mark as a world quad on the road, and a shared pool of 49 marks that fade out once closed (the
// one farthest from the camera makes way when all are in use).
#pragma once

#include "game/vec3.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tvl::game {

struct SkidMarkSegment {
  SkidMarkSegment* next = nullptr;
  SkidMarkSegment* previous = nullptr;
  std::int32_t start_time = 0;
  std::int32_t quad = -1;
  std::uint8_t alpha = 0;
  Vec3 centre{};
};

struct SkidMarkTrail {
  SkidMarkSegment* open = nullptr;
  Vec3 start{};
  Vec3 current{};
  float length_sq = 0.0f;
  Vec3 direction{};
  std::array<Vec3, 2> start_corners{};
  std::array<Vec3, 2> corners{};
};

inline constexpr std::size_t skid_mark_trail_count = 32;
inline constexpr std::size_t skid_mark_segment_count = 49;

struct SkidMarks {
  // Index car x 4 + wheel.
  std::array<SkidMarkTrail, skid_mark_trail_count> trails{};
  std::array<SkidMarkSegment, skid_mark_segment_count> segments{};
  SkidMarkSegment* free_list = nullptr;
  SkidMarkSegment* active_list = nullptr;
};
// Main thread: the race frame lays and fades the marks.
extern SkidMarks skid_marks;

// The trails cleared, all 49 segments free (their quads given back), none active.
void reset_skid_marks();
// Per frame and wheel: a wheel skidding on surface 0 while its car drives normally lays a mark.
// `level` is the larger of the wheel's two skid-layer levels, which each game's tyre step keeps;
// it sets how dark the mark of the viewed car or of a car driven here is.
void update_skid_mark(std::int32_t car, std::int32_t wheel, bool skidding, std::uint16_t level);
// Per frame: every closed mark fades over 2000 ms plus 20 ms per free segment.
void fade_skid_marks();
std::size_t free_skid_segment_count();
std::size_t active_skid_segment_count();

} // namespace tvl::game
