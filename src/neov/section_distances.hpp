// The newer game's table of distances along the road: from two road sections before the first
// checkpoint, one entry per section in the route's direction, with the running distance and the
// entry at which each checkpoint's stretch ends, for one lap and a bit. Rebuilt at every race set-up;
// main thread.
#pragma once

#include <array>
#include <cstdint>

namespace tvl::neov {

inline constexpr std::size_t section_distance_capacity = 1500;
inline constexpr std::size_t section_checkpoint_capacity = 20;

struct SectionDistanceTable {
  std::array<std::uint16_t, 2> header{0, 1};
  // Millisecond clock of the race set-up, and the entry the race has reached (-1 none yet).
  std::int32_t start_time = 0;
  std::int16_t current_entry = -1;
  // Running distance in road units (16 bits, as the sections' own units).
  std::array<std::uint16_t, section_distance_capacity> distance{};
  std::array<std::int16_t, section_distance_capacity> section{};
  // The entry at which the stretch up to each checkpoint ends; the first checkpoint's is entry 2.
  std::array<std::int16_t, section_checkpoint_capacity> checkpoint_end{};
  std::int32_t count = 0;
};
extern SectionDistanceTable section_distance_table;

// Walks the current road block from the race's first checkpoint: each stretch ends where the walk
// reaches the next checkpoint's section, and the walk stops at the second checkpoint it reaches a
// second time, or at the table's end. Without a road or checkpoints the table stays empty.
void plan_section_distances();

} // namespace tvl::neov
