// Lap progress of a car along the main computer-car path, counted once per frame.
#pragma once

#include <cstdint>

namespace tvl::cgm {

// Moves the car's lap-progress follower on and counts its laps.
void advance_car_path_progress(std::uint16_t car);

} // namespace tvl::cgm
