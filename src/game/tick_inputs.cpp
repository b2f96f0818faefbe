// The controls latched once per simulation tick.
#include "game/tick_inputs.hpp"

namespace tvl::game {

float steering_input = 0.0f;
bool steering_changed = false;
bool steering_not_gamepad = false;
std::array<float, 3> wheel_force_gains{100.0f, 100.0f, 100.0f};

} // namespace tvl::game
