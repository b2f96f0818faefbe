// Entry points of the game: boot, per-frame step and simulation tick.
#pragma once

namespace tvl {
class Application;
}

namespace tvl::neov {

// Boots the game on the main thread: clocks reset, clock thread started, game state reset.
void boot_game(Application& app);
// The game's per-frame step on the main thread; counts the displayed frame.
void tick_frame(Application& app);
// One fixed-rate simulation tick on the simulation thread, under the simulation mutex.
void simulation_tick(Application& app);

} // namespace tvl::neov
