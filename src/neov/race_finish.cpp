// The newer game's race finish, race over and results.
#include "neov/race_finish.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "game/runtime.hpp"
#include "audio/neov/music_control.hpp"
#include "audio/neov/sound_calls.hpp"
#include "core/game_action.hpp"
#include "game/cabinet_lamps.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/drone_control.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/steering_model.hpp"
#include "input/input_manager.hpp"
#include "neov/car_ticks.hpp"
#include "neov/driver_analysis.hpp"
#include "neov/entry_overlay.hpp"
#include "neov/game_modes.hpp"
#include "neov/ghost_files.hpp"
#include "neov/link_slots.hpp"
#include "neov/player_table.hpp"
#include "neov/profile_race_stats.hpp"
#include "neov/race_camera.hpp"
#include "neov/race_seams.hpp"
#include "neov/recent_times.hpp"
#include "neov/record_globals.hpp"
#include "neov/score_tables.hpp"
#include "neov/split_timing.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tvl::neov {

// Decides when each car of a race has finished, ranks the field, and carries the game from race
// through race over and results back to the attract mode. update_race_finish polls
// race_slot_finish_time and hands every non-zero time to finish_car_race, which marks the car and
// recomputes the positions. record_race_result then stops the cars and freezes the outcome in
// race_result, and run_results waits out a countdown before it stores the time and the ghost.
// last_finish_values and finish_music_latch carry over from frame to frame, and reset_finish_order
// clears them.
RaceResultRecord race_result{};
std::array<std::uint32_t, 8> last_finish_values{};
std::uint8_t finish_music_latch = 0;
std::uint8_t cheat_used = 0;
std::int32_t hud_track_wins = 0;
std::uint8_t new_best_time = 0;
std::uint8_t new_best_split = 0;
std::array<LinkFinishState, 8> link_finish{};
const game::BootValues race_finish_boot_values{boot_resets(),      race_result,    last_finish_values,
                                               finish_music_latch, cheat_used,     hud_track_wins,
                                               new_best_time,      new_best_split, link_finish};

namespace {

// Indexed by track 0 to 6. run_results clamps the track to 0..7, and 7 falls back to step 17.
constexpr std::array<std::uint8_t, 7> attract_step_by_track{17, 19, 21, 23, 25, 27, 29};

// Race over is left out: once finish_car_race has switched to it, further calls return at once and
// the order stands.
bool modes_with_finish() { return game::game_mode == mode_race || game::game_mode == mode_results; }

// Only a human driver code other than driver_empty has a link row. Every other car gets 0 and so
// wins a tie against a non-zero byte.
std::uint8_t tie_break_of(std::size_t car) {
  const std::uint8_t d = race_slot_table[car].driver;
  return d >= driver_human && d != driver_empty ? link_finish[(d - driver_human) & 7].tie_break : 0;
}

// Ranks the finished cars ahead of those still racing, each group by finish value. A record whose
// finished byte is neither 0 nor 1, such as the 0xFF that record_race_result looks for, enters
// neither list and keeps its old position.
void recompute_positions() {
  std::vector<std::size_t> done, racing;
  for (const std::size_t c : game::active_race_slots()) {
    const game::CarRaceRecord& r = game::car_race_records[c];
    if (r.finished == 1) done.push_back(c);
    if (r.finished == 0) racing.push_back(c);
  }
  const auto value = [](std::size_t c) { return game::car_race_records[c].finish_value; };
  // Equal times go to the lower tie-break byte, then to the lower slot: at 90000 ms each, a car
  // with byte 7 is placed before one with byte 12.
  std::stable_sort(done.begin(), done.end(), [&](std::size_t a, std::size_t b) {
    if (value(a) != value(b)) return value(a) < value(b);
    if (tie_break_of(a) != tie_break_of(b)) return tie_break_of(a) < tie_break_of(b);
    return a < b;
  });
  std::stable_sort(racing.begin(), racing.end(), [&](std::size_t a, std::size_t b) {
    if (value(a) != value(b)) return value(a) < value(b);
    return a < b;
  });
  std::uint8_t position = 0;
  for (const std::size_t c : done) game::car_race_records[c].race_position = position++;
  for (const std::size_t c : racing) game::car_race_records[c].race_position = position++;
}

bool race_has_drones() { return game::drone_car_list.count > 0; }
// Bit 0 does not count: a mask of 1 is an unlinked race, a mask of 5 a linked one.
bool race_is_linked() { return (linked_cabinets & ~1u) != 0; }

} // namespace

void finish_car_race(std::int32_t car, std::uint32_t value, bool end) {
  if (!modes_with_finish() || car < 0 || car >= static_cast<std::int32_t>(game::race_car_count)) return;
  const auto c = static_cast<std::size_t>(car);
  // This runs before the duplicate check below. A finishing car of slot kind 2 cuts a longer
  // countdown to 5000 ms and leaves a shorter one alone. Only car 0 sets race_ended, which then
  // closes this block for the rest of the race.
  if (game::car_sim_records[c].slot_kind == 2 && game::race_ended == 0) {
    if (game::countdown_remaining() >= 5001) game::set_countdown_remaining(5000);
    game::race_ended = c == 0 ? 1 : 0;
  }
  if (end) {
    game::game_mode = mode_race_over;
    return;
  }
  // update_race_finish passes the same time again every frame, so only a changed value stores and
  // re-ranks.
  if (value == last_finish_values[c]) return;
  last_finish_values[c] = value;
  game::CarRaceRecord& r = game::car_race_records[c];
  r.finish_value = value;
  r.finished = 1;
  recompute_positions();
}

void update_race_finish() {
  // A linked cabinet's race over is taken first. It changes the mode, so the finish times polled
  // below are no longer accepted in that frame.
  for (std::size_t k = 0; k < 8; ++k) {
    if ((linked_cabinets >> k & 1) != 0 && link_finish[k].present != 0 && link_finish[k].race_over != 0) {
      finish_car_race(0, 0, true);
      break;
    }
  }
  for (std::size_t c = 0; c < game::race_car_count; ++c) {
    const std::int32_t t = race_slot_finish_time(c);
    if (t != 0) finish_car_race(static_cast<std::int32_t>(c), static_cast<std::uint32_t>(t), false);
  }
  const bool player_done = game::car_race_records[0].finished == 1;
  if ((player_done || game::game_mode == mode_race_over) && finish_music_latch == 0) {
    finish_music_latch = 1;
    // The music gets 8 for a player who finished with no other cars, -1 for one who did not
    // finish, and otherwise the position counted from 0.
    std::int32_t place = 8;
    if (!player_done) {
      place = -1;
    } else if (race_is_linked() || race_has_drones()) {
      place = game::car_race_records[0].race_position;
    }
    play_finish_music(place);
  }
  if (game::game_mode == mode_race_over) finish_music_latch = 0;
}

// Returns the finish time in ms, or 0 while there is none. Slots from race_car_count on are
// ghosts, a driver code with its low three bits clear reads this cabinet's own record, and other
// codes search their link row.
std::int32_t race_slot_finish_time(std::size_t slot) {
  if (slot >= game::race_car_count) return ghost_finish_time(slot - game::race_car_count);
  const std::uint8_t code = race_slot_table[slot].driver;
  if (code == driver_empty) return 0;
  if ((code & 7) == 0) return game::car_race_records[slot].race_time_ms;
  for (const std::int32_t word : link_finish[code & 7].finish_words) {
    // The end mark has to be tested before unpacking, because -1 & 7 is 7 and would match slot 7.
    // A real word such as 480003 gives car 3 and 60000 ms.
    if (word == -1) return 0;
    if (static_cast<std::size_t>(word & 7) == slot) return word >> 3;
  }
  return 0;
}

void reset_finish_order() {
  last_finish_values = {};
  finish_music_latch = 0;
}

std::uint32_t race_descriptor() {
  const SelectState& s = select_state;
  const auto laps = static_cast<std::uint32_t>(
      track_laps_options[1][static_cast<std::size_t>(std::clamp<std::int32_t>(s.track, 0, 6))]);
  // The fields do not overlap and fill bits 0 to 29. Handling 2 with practice on and track 3 gives
  // 2 + 8 + 48 = 58 in the low byte.
  std::uint32_t d = 0;
  d |= s.handling & 7u;
  d |= (s.practice & 1u) << 3;
  d |= (static_cast<std::uint32_t>(std::clamp<std::int32_t>(s.track, 0, 15)) & 15u) << 4;
  d |= (mirror_request & 1u) << 8;
  d |= (s.no_drones & 1u) << 9;
  d |= (s.second_transmission_bit & 1u) << 10;
  d |= (s.car_option != 1 ? 1u : 0u) << 11;
  d |= (s.option3 & 7u) << 12;
  d |= (race_is_linked() ? 1u : 0u) << 15;
  d |= (laps & 31u) << 16;
  d |= (s.option4 & 15u) << 21;
  d |= (s.option2 & 3u) << 25;
  // Stored one lower, so two bits can hold views 1 to 4.
  d |= (static_cast<std::uint32_t>(most_used_view() - 1) & 3u) << 27;
  d |= (music_cycle_is_second() ? 1u : 0u) << 29;
  return d;
}

void record_race_result(game::Runtime&) { record_race_result(); }

void record_race_result() {
  music_enabled = race_over_music;
  for (std::size_t c = 0; c < game::race_car_count; ++c) stop_car_controls(c);
  game::race_simulation_running = 0;
  game::reset_wheel_force_state();
  game::zero_wheel_force();
  play_sound_call(-1);
  const bool signed_in = is_player_signed_in();
  const auto track = static_cast<std::size_t>(std::clamp(game::current_track, 0, 7));
  hud_track_wins = signed_in ? static_cast<std::int16_t>(current_profile->linked_wins[track]) : 0;

  race_result = RaceResultRecord{};
  clear_latest_entries();
  game::CarRaceRecord& player = game::car_race_records[0];
  if (player.finished == 0xFF) cheat_used = 1;
  // With a cheat or no time, race_time stays 0 from the fresh record, and run_results then stores
  // no time.
  if (player.race_time_ms != 0 && cheat_used == 0) {
    race_result.race_time = player.race_time_ms;
    race_result.first_split = race_split_time(0);
    race_result.best_split = race_best_split();
  }
  game::CarSimRecord& car = game::car_sim_records[0];
  race_result.race_miles = static_cast<std::int32_t>(std::floor(car.trip_miles));
  if (signed_in) {
    race_result.items = PlayerProfile::count_track_items(current_profile, static_cast<int>(track));
    race_result.total_miles =
        static_cast<std::int32_t>(std::floor(static_cast<float>(current_profile->mileage) + car.trip_miles));
  } else {
    race_result.total_miles = race_result.race_miles;
  }
  // The trip may be cleared only now, after both mileages above have been taken from it.
  car.trip_miles = 0.0f;
  race_result.descriptor = race_descriptor();
  if (signed_in) {
    race_result.phone = current_profile->phone;
    const RaceStanding standing{game::car_race_records[0].race_position + 1, game::human_car_list.count,
                                game::drone_car_list.count};
    update_profile_race_stats(current_profile, race_result, standing);
    if (race_is_linked()) race_result.items = current_profile->linked_wins[track];
  } else {
    remembered_profile = nullptr;
  }
  race_cheat_used = cheat_used;
  record_race_scores(race_result, true);
  // The HUD shows the results screens in place of the gauges while this is set, and run_results
  // waits for the 4000 ms countdown.
  hold_hud_assets = 1;
  game::set_countdown(4000);
  game::game_mode = mode_results;
}

void run_results(game::Runtime& app) {
  run_results((app.input.actions_pressed.load() & (1u << static_cast<unsigned>(GameAction::abort))) != 0);
}

// Called each frame in results. Until the countdown expires or abort is pressed it only blinks a
// lamp; after that the rest runs once, since it ends by changing the mode.
void run_results(bool abort) {
  if (!game::countdown_expired() && !abort) {
    game::blink_button_lamp(game::lamp_view_1, 1u << 8);
    return;
  }
  std::int32_t previous = 0;
  game::change_lamps(previous, ~0x3E0);
  const auto track = std::clamp(game::current_track, 0, 7);
  if (race_result.race_time != 0 && cheat_used == 0 && select_state.practice == 0) {
    record_race_time(track, race_is_linked() ? 1 : 0, race_result.race_time,
                     track_laps_options[1][static_cast<std::size_t>(std::min(track, 6))]);
  }
  if (records_save_folder != nullptr && select_state.practice == 0) {
    // A ghost that cannot be saved is logged and dropped, so the game still leaves the race.
    try {
      save_track_ghosts(*records_save_folder, static_cast<std::uint32_t>(race_result.race_time),
                        static_cast<std::uint8_t>(ghost_lap_count()));
    } catch (const std::exception& e) {
      spdlog::error("Ghosts: the race's ghost was not kept: {}", e.what());
    }
  }
  // Has to read the link state before reset_link_session below ends the session.
  select_shown_score_table(race_is_linked());
  save_players_if_changed();
  race_ran = 1;
  leave_race();
  // The next race, or the attract's demo, starts from no grid, no master and no participants.
  link_cabinet.reset_link_session();
  set_entry_overlay_state(0);
  game::game_mode = mode_attract;
  pending_attract_step =
      track >= 0 && track < 7 ? attract_step_by_track[static_cast<std::size_t>(track)] : 17;
  attract_step = 14;
  game::set_countdown(99000);
  game::change_lamps(previous, ~game::lamp_view_1);
  stamp_profile_activity_time();
}

void select_shown_score_table(bool linked) {
  shown_table_track = game::current_track;
  shown_table_column = linked ? 1 : 0;
}

void clear_new_record_flags() {
  new_best_time = 0;
  new_best_split = 0;
}

} // namespace tvl::neov
