// Entry points of the game: boot, per-frame step and simulation tick, and the start-up, frame,
// attract and race-option steps the boot and the frame run.
#pragma once

namespace tvl::game {
class BootResetList;
class Runtime;
} // namespace tvl::game

namespace tvl::cgm {

// Boots the game on the main thread while the simulation thread is stopped: every shared runtime
// system reset, the clock thread started, then the game's start-up.
void boot_game(game::Runtime& app);
// The shared runtime systems back as a fresh game wants them; render state, camera and overlay
// list are clear before the start-up builds its first screen.
void reset_game_systems(game::Runtime& app);
// The game's per-frame step on the main thread, then the displayed frame counted.
void tick_frame(game::Runtime& app);
// One fixed-rate simulation tick on the simulation thread, under the simulation mutex; it latches
// the controls first (cgm/simulation_tick.cpp).
void simulation_tick(game::Runtime& app);
// The road of the first track becomes the current road block; without readable road data the
// game runs on with none.
void load_default_road_data(game::Runtime& app);
// The select screens' choices and requests back at their defaults (the force level and car
// choices both games share are the reset lists').
void reset_race_options();
// The game's own areas register here what their globals hold at program start
// (game/boot_reset.hpp); the boot puts it back.
game::BootResetList& boot_resets();
// The game's state as a new process has it: the shared runtime's race state and every area's
// registered values, the generators reseeded. Main thread, simulation thread stopped.
void reset_game_state();

} // namespace tvl::cgm
