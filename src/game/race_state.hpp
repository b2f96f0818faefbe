// Race-state words both games share: the game mode and the count of human-driven cars.
#pragma once

#include <atomic>
#include <cstdint>

namespace tvl::game {

// Front-end and race state machine word of both games (8 = a race is running).
// Changed by game code under the simulation mutex.
extern std::uint16_t game_mode;
// Human-driven cars in the current race (more than one in a linked race).
extern std::int32_t human_car_count;
// 0 while game sounds are held off (the music player's page holds them off while it plays).
// Written by the main thread, read by the game's threads; atomic, no lock.
extern std::atomic<std::uint8_t> game_sounds_enabled;
// 1 once the player finished the race, cleared at race start; written by the race-finish code on
// the simulation thread.
extern std::uint8_t player_finished;
// 1 while the attract mode runs its demo race; changed by game code under the simulation mutex.
extern std::uint8_t demo_race;
// 1 when a demo race is heard (the attract's sound switch); changed by game code.
extern std::uint8_t demo_race_sounds;
// The track of the race being set up or run (0..6); changed by game code.
extern std::int32_t current_track;
// Times the race-progress path cursor passed the path's loop start; reset to 0 at race set-up.
// Changed by game code under the simulation mutex; the object renderer's cull test reads it.
extern std::uint16_t path_lap_count;
// The car the local player chose, 0..11 (-1 before a choice); written by both games' car choice.
extern std::int16_t chosen_car;
// Set when the car choice is confirmed in game mode 4, and in a linked race's mode 6; cleared by
// the race-option resets.
extern std::uint8_t car_choice_confirmed;
extern std::uint8_t linked_choice_confirmed;
// The gear the shifter selects (0 neutral, 1 to 4, 255 reverse); written by the frame code's
// shifter read on the main thread, read by the simulation thread.
extern std::atomic<std::uint8_t> selected_gear;
// The kind of gear shifter the cabinet's controls report; with kind 2 the newer game lets a
// shifter move at the start switch the player's car to manual. Written by the input set-up.
extern std::atomic<std::uint8_t> shifter_type;
// 1 while the race simulation runs; 0 from every boot until a race starts.
extern std::uint8_t race_simulation_running;
// In the newer game's pre-race: the participants are decided and the start countdown runs. Main
// thread.
extern std::uint8_t pre_race_ready;

void set_game_sounds_enabled(bool enabled);
// The race options both games share back at their defaults: force level 1, no car choice
// confirmed (each game's race-option reset adds its own).
void reset_shared_race_options();

// The pause menu's "Quit Race": ends the running race of the active game when it may.
void quit_race();

} // namespace tvl::game
