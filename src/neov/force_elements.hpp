// The newer game's force elements: a short list per car of aerodynamic-style forces that grow
// with the square of the speed (air drag, drag on loose ground, side-slip resistance, a tail fin
// and plane in the air), applied in the physics step, and the torque damping after them.
#pragma once

#include "game/car_records.hpp"

#include <cstdint>

namespace tvl::neov {

// Copies the default block of seven elements into the car.
void load_default_force_elements(game::CarSimRecord& car);
// Every element in order up to the first with flags 0, then the torque damping; nothing for a
// car driven here. Simulation thread, between the torque sum and the accelerations.
void apply_force_elements(game::CarSimRecord& car);
// One element; prepares it (unit direction, lever length) on its first use.
void apply_force_element(game::CarSimRecord& car, game::ForceElement& element, bool in_air);

// Coefficients of the car in slot `car` (0..11; others are ignored): element 5 (side slip),
// elements 1 and 2 (tail fin 4 x value, tail plane 2 x value), element 3 (drag).
void set_element_gain(std::int16_t car, float value);
void set_element_drag(std::int16_t car, float value);
void set_surface_drag(std::int16_t car, float coefficient);

} // namespace tvl::neov
