// The controls latched once per simulation tick that the steering model reads.
#pragma once

#include <array>
#include <cstdint>

namespace tvl::game {

// Written and read by the simulation thread inside its ticks (and by resets while it is
// stopped).

// The steering value of this tick, -1..1.
extern float steering_input;
// The value differs from the previous tick's (a NaN on either side counts as different).
extern bool steering_changed;
// The device driving steering is not a gamepad.
extern bool steering_not_gamepad;
// The steering device's three force gains in percent, one per force level 0..2.
extern std::array<float, 3> wheel_force_gains;

} // namespace tvl::game
