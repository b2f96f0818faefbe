// The newer game's car classes: a tuning row per class that the class switch copies into a car,
// with the values derived from it.
#pragma once

#include "game/car_records.hpp"

#include <array>
#include <cstdint>

namespace tvl::neov {

inline constexpr std::size_t car_class_count = 10;
// rear_force_blend .. yaw_assist (sixteen floats), then surface_drag_base.
using CarClassRow = std::array<float, 17>;
// Classes 0 to 2 are the normal cars, 4 to 9 those of the car cheats.
extern const std::array<CarClassRow, car_class_count> car_class_table;

// Applies class `car_class` (0..9; others are ignored) to car slot `car` (0..11) and recomputes
// its derived values. Writes fields the simulation thread reads: call it while the simulation is
// stopped or with the simulation mutex held.
void set_car_type(std::int16_t car, std::int32_t car_class);
void refresh_car_type(game::CarSimRecord& car);
void refresh_current_car_type(std::int16_t car);
// Class 0 for car slots 0 to 11.
void reset_car_types();

} // namespace tvl::neov
