// The resets both games' boots begin with, in the order the boots need them.
#pragma once

namespace tvl {
class InputManager;
}

namespace tvl::game {

// Main thread, simulation thread stopped: steering model, clocks, frame counter 0.
void reset_boot_clocks();
// Main thread, simulation thread stopped: render state, grey clear colour, the wheel centred where
// it stands with no force, and the input manager attached.
void reset_shared_systems(InputManager& input);

} // namespace tvl::game
