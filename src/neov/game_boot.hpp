// Entry points of the game: boot, per-frame step and simulation tick, and the start-up, frame,
// asset-set, attract and race-option steps the boot and the frame run.
#pragma once

#include <cstdint>

namespace tvl::game {
class BootResetList;
class Runtime;
} // namespace tvl::game

namespace tvl::neov {

// Boots the game on the main thread while the simulation thread is stopped: effects generator
// seeded, every shared runtime system reset, the clock thread started, then the game's start-up.
void boot_game(game::Runtime& app);
// The shared runtime systems back as a fresh game wants them; render state, camera and overlay
// list are clear before the start-up builds its first screen.
void reset_game_systems(game::Runtime& app);
// The game's per-frame step on the main thread, then the displayed frame counted.
void tick_frame(game::Runtime& app);
// One fixed-rate simulation tick on the simulation thread, under the simulation mutex; it latches
// the controls first.
void simulation_tick(game::Runtime& app);

// The game's start-up after the boot: its settings copied into the game state, no wheel force.
void start_game(game::Runtime& app);
// The game's own per-frame step (the frame's shifter read so far).
void run_frame(game::Runtime& app);
// Selects the asset set of a game mode; mode 0 is the front end's.
void prepare_mode_assets(game::Runtime& app, std::int32_t mode);
// The game's own areas register here what their globals hold at program start
// (game/boot_reset.hpp); the boot puts it back.
game::BootResetList& boot_resets();
// The game's state as a new process has it: the shared runtime's race state and every area's
// registered values. Main thread, simulation thread stopped; also where each test of the game's
// parts starts from.
void reset_game_state();

} // namespace tvl::neov
