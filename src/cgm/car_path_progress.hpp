// Lap progress of a car along the main computer-car path, counted once per frame.
#pragma once

#include <cstdint>

namespace tvl::cgm {

// Moves the car's lap-progress follower on and counts its laps.
void advance_car_path_progress(std::uint16_t car);
// One node forward or back along path 0; `wrapped` tells whether the step crossed the lap line.
std::int32_t advance_lap_node(std::int32_t node, bool& wrapped);
std::int32_t retreat_lap_node(std::int32_t node, bool& wrapped);
// At a grid placement outside demo races: both followers to the path-0 node of the car's last
// checkpoint's first route step.
void sync_car_path_node(std::uint16_t car);

} // namespace tvl::cgm
