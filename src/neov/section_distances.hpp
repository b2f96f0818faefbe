// The newer game's table of distances along the road: from two road sections before the first
// checkpoint, one entry per section in the route's direction, with the running distance and the
// entry at which each checkpoint's stretch ends, for one lap and a bit. Rebuilt at every race set-up;
// main thread.
#pragma once

#include "game/drone_paths.hpp"

#include <array>
#include <cstdint>

namespace tvl::neov {

inline constexpr std::size_t section_distance_capacity = 1500;
// A track's checkpoints, and the two the walk reaches again after the lap.
inline constexpr std::size_t section_checkpoint_capacity = 20;
inline constexpr std::size_t section_stretch_capacity = section_checkpoint_capacity + 2;

struct SectionDistanceTable {
  std::array<std::uint16_t, 2> header{0, 1};
  // Millisecond clock of the race set-up, and the entry the race has reached (-1 none yet).
  std::int32_t start_time = 0;
  std::int16_t current_entry = -1;
  // Running distance in road units (16 bits, as the sections' own units).
  std::array<std::uint16_t, section_distance_capacity> distance{};
  std::array<std::int16_t, section_distance_capacity> section{};
  // The walk's stretches in the order it reached the checkpoints: stretch k ends at the entry
  // where the k-th checkpoint reached lies (the first checkpoint at entry 2). The first lap's
  // stretches are numbered as the checkpoints; the stretch after the last checkpoint closes the lap.
  std::array<std::int16_t, section_stretch_capacity> checkpoint_end{};
  std::int16_t stretches = 0;
  std::int32_t count = 0;
};
extern SectionDistanceTable section_distance_table;

// Walks the current road block from the race's first checkpoint: each stretch ends where the walk
// reaches the next checkpoint's section, and the walk stops at the second checkpoint it reaches a
// second time (that stretch included), or at the table's end. Without a road or checkpoints the
// table stays empty.
void plan_section_distances();

// For each node of the computer cars' main path (path 0) its running ground distance from node 0,
// whole units, 0x7FFF after the last node.
extern std::array<std::uint16_t, game::drone_path_node_slots + 1> route_distances;
// For each entry of the distance table the main path's first node at or past the entry's section.
extern std::array<std::int16_t, section_distance_capacity> route_node_of_section;
// One lap along the main path: from the loop-start checkpoint to the same checkpoint a lap on.
extern float lap_route_length;

// Lays the distance table onto the main path: the path's running distances, the node each table
// entry lies at and the lap's length along the path. Nothing changes while path 0 has no nodes.
// Runs at race set-up after the computer cars' paths are reset; main thread.
void map_sections_to_route();

} // namespace tvl::neov
