// Race-state words both games share: the game mode and the count of human-driven cars.
#pragma once

#include <array>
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
// The kind of gear shifter the player's controls are: shifter_h_pattern when the gear device's
// mapping has "Hold Numbered Gear After Pressing" off (an H-shifter: a gear held, neutral when
// none is), else shifter_buttons. With an H-pattern shifter the newer game lets a shifter move
// at the start switch the player's car to manual. Written by the shifter read of both games'
// frame code on the main thread, read by the simulation thread.
inline constexpr std::uint8_t shifter_buttons = 0;
inline constexpr std::uint8_t shifter_h_pattern = 2;
extern std::atomic<std::uint8_t> shifter_type;
// 1 while the race simulation runs; 0 from every boot until a race starts.
extern std::uint8_t race_simulation_running;
// In the newer game's pre-race: the participants are decided and the start countdown runs. Main
// thread.
extern std::uint8_t pre_race_ready;

// One race entry per car index, written by car selection and the link layer, read by the race
// set-up. Main thread.
struct RaceEntry {
  std::uint8_t track = 0;
  // Body 0..11; computer cars get theirs at random when the race loads.
  std::uint8_t car_model = 0;
  std::uint8_t grid_position = 0;
  // Bit 7: a human drives this car; the other bits belong to car selection.
  std::uint8_t flags = 0;
  // 0 this cabinet simulates the car, 1..7 another cabinet does, 8 or more not a computer car.
  std::uint8_t simulating_cabinet = 0;
  std::uint8_t difficulty = 0;
  std::uint8_t markers = 0;
  std::uint8_t laps = 0;
  // The link's view of the cabinet: millisecond clock of its last join announcement and of the
  // last time it was heard, its link state (0 not heard, 1 seen, 2 announced, 3 choosing, 4 chosen
  // or synchronised) and the speed factor it reported.
  std::uint32_t join_time = 0;
  std::uint32_t heard_at = 0;
  std::uint32_t link_state = 0;
  float speed_factor = 1.0f;
  std::array<std::uint8_t, 8> reserved{};
};
static_assert(sizeof(RaceEntry) == 32);
inline constexpr std::uint8_t race_entry_human = 0x80;
inline constexpr std::size_t track_table_size = 8;

// Race set-up state; main thread (the tick reads the lists, changed only while no race runs).
extern std::array<RaceEntry, 8> race_entries;
// Per track, what the configuration says (what the coming race runs at is game::track_difficulty
// and game::track_laps of the race route).
extern std::array<std::uint8_t, track_table_size> configured_track_difficulty;
extern std::array<std::uint8_t, track_table_size> configured_track_laps;
// The race's cars by index (game::car_count of them), in the order the race set-up listed them.
extern std::array<std::uint16_t, 8> race_car_list;
// 1 when this cabinet races alone.
extern std::uint8_t solo_race;
// Set when the race-over wait ends, consumed once by the race teardown.
extern std::uint8_t race_teardown_pending;
extern std::uint8_t first_frame_done;
// 1 while the player's car glides back to the road: the wheel force only centres the wheel.
extern std::uint8_t wheel_spring_mode;

void set_game_sounds_enabled(bool enabled);
// No human-driven car of the race list is faster than 4 (computer cars do not count).
bool all_cars_stopped();
// The ticks leave every car alone from now on.
void stop_race_simulation();
// The pause menu's "Quit Race": ends the running race of the active game when it may.
void quit_race();

} // namespace tvl::game
