// Race-state words both games share, and the shell's "Quit Race".
#include "game/race_state.hpp"

#include "core/app_globals.hpp"
#include "game/boot_reset.hpp"
#include "game/car_records.hpp"
#include "game/game_entry.hpp"
#include "game/steering_model.hpp"

namespace tvl::game {

// Holds the state words that both games' set-up, frame and simulation code share, with their
// starting values. Two groups of them are registered with the shared boot resets: the last race's
// lists and progress, and the choices made before a race. The few functions switch the sound and
// simulation flags, test whether the human cars have come to rest, and pass a quit request to the
// active game.
std::uint16_t game_mode = 0;
std::int32_t human_car_count = 0;
std::atomic<std::uint8_t> game_sounds_enabled{1};
std::uint8_t player_finished = 0;
std::uint8_t demo_race = 0;
std::uint8_t demo_race_sounds = 0;
std::int32_t current_track = 0;
std::uint16_t path_lap_count = 0;
std::int16_t chosen_car = -1;
std::uint8_t car_choice_confirmed = 0;
std::uint8_t linked_choice_confirmed = 0;
std::atomic<std::uint8_t> selected_gear{0};
std::atomic<std::uint8_t> shifter_type{0};
std::uint8_t race_simulation_running = 0;
std::uint8_t pre_race_ready = 0;
std::array<RaceEntry, 8> race_entries{};
std::array<std::uint8_t, track_table_size> configured_track_difficulty{};
std::array<std::uint8_t, track_table_size> configured_track_laps{};
std::array<std::uint16_t, 8> race_car_list{};
std::uint8_t solo_race = 1;
std::uint8_t race_teardown_pending = 0;
std::uint8_t first_frame_done = 0;
std::uint8_t wheel_spring_mode = 0;

// The choices and lists of the last race (the game mode, the options and the start-up flags are
// the boots' own steps).
const BootValues race_state_boot_values{
    shared_boot_resets(), human_car_count, player_finished, demo_race,     current_track, path_lap_count,
    selected_gear,        pre_race_ready,  race_entries,    race_car_list, solo_race,     wheel_spring_mode};
// A game booted after the other one starts with no car chosen.
const BootValues race_choices_boot_values{shared_boot_resets(),
                                          chosen_car,
                                          car_choice_confirmed,
                                          linked_choice_confirmed,
                                          configured_track_difficulty,
                                          configured_track_laps,
                                          race_teardown_pending,
                                          first_frame_done,
                                          demo_race_sounds};

void set_game_sounds_enabled(bool enabled) { game_sounds_enabled.store(enabled ? 1 : 0); }

// Walks the first car_count entries of race_car_list, which must therefore be filled first; an
// empty race counts as stopped. Only slot kind 2 is tested, and a speed of exactly 4 still passes.
bool all_cars_stopped() {
  for (std::size_t k = 0; k < car_count; ++k) {
    // The remainder keeps a list entry within the car records.
    const CarSimRecord& car = car_sim_records[race_car_list[k] % race_car_count];
    if (car.slot_kind == 2 && car.speed > 4.0f) return false;
  }
  return true;
}

void stop_race_simulation() { race_simulation_running = 0; }

// Reads the active game once, so the id that is checked is the id that is used; any other id makes
// this a no-op.
void quit_race() {
  const std::uint8_t game = active_game.load();
  if (game == older_game_id || game == newer_game_id) game_entry(game).quit_race();
}

} // namespace tvl::game
