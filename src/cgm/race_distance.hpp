// The older game's race distance: laps times the lap length plus the distance along the main
// computer-car path, bridged through road zones the path cannot follow and through the
// checkpoints when a car is far off the path.
#pragma once

#include "game/drone_paths.hpp"

#include <array>
#include <cstdint>

namespace tvl::cgm {

// For each node of path 0 the cumulative x-y distance from node 0, whole units, 0x7FFF after the
// last node. Built at race set-up on the main thread.
extern std::array<std::uint16_t, game::drone_path_node_slots + 1> path_distance;
// The path distance of one lap.
extern float lap_length;

// Race set-up: path distances, the route steps' path nodes and the lap length.
void build_checkpoint_distances();
// Per race frame: every car's race distance.
void update_race_distances();
// The route step at which the route walk reached the checkpoint after `checkpoint` (the end of
// its stretch).
std::int16_t following_first_step(std::int32_t checkpoint);
// The first path-0 node from `start` whose path distance reaches `distance`.
std::int16_t find_checkpoint_for_distance(std::int32_t start, float distance);

} // namespace tvl::cgm
