// The older game's car select and join, from the start press to the race start.
#include "cgm/car_select.hpp"

#include "cgm/game_boot.hpp"
#include "game/boot_reset.hpp"
#include "game/runtime.hpp"
#include "assets/asset_loader.hpp"
#include "cgm/best_times_file.hpp"
#include "cgm/car_select_room.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/link_layer.hpp"
#include "cgm/link_wait_screen.hpp"
#include "cgm/loading_screen.hpp"
#include "cgm/race_over_screen.hpp"
#include "cgm/race_setup.hpp"
#include "cgm/race_state.hpp"
#include "cgm/sound_calls.hpp"
#include "core/config.hpp"
#include "core/game_action.hpp"
#include "game/cabinet_lamps.hpp"
#include "game/camera_control.hpp"
#include "game/choice_stepper.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/loading_screen_timer.hpp"
#include "game/popup_sprite.hpp"
#include "game/random_numbers.hpp"
#include "game/steering_model.hpp"
#include "game/tick_inputs.hpp"
#include "game/simulation_thread.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace tvl::cgm {

// Takes a player from the start press to the race start, with game::game_mode deciding which step
// is current. load_car_select_assets queues the models, run_car_select keeps the loading screen up
// until they are in, and run_join_select settles the track and who races together.
// show_preparing_car then opens car and transmission choice in run_linked_car_select and
// finish_linked_car_select, which ends in start_race_load. Choices live in shared globals and
// travel to the linked cabinets as flags and messages, so flags are updated before the message
// that carries them. reset_select_options has to run before a new session, since stale request
// numbers and choices would otherwise steer the first calls.
std::uint32_t select_entered_at = 0;
std::uint8_t car_chosen = 0;
// -1 means the join step has not begun: run_join_select then calls begin_join, which stores a real
// track here so that it runs once.
std::int16_t last_sent_track = -1;
std::uint8_t last_sent_solo = 0;
// The page is 0, 4 or 8 and is added to the slot 0..3 to give the car: page 4 with slot 2 is car
// 6.
std::int16_t car_page = 0;
std::int16_t car_slot = 0;
// Runs from 0 to 8; 8 can be reached only while the optional colour set is installed.
std::uint8_t select_colour = 0;
// 0 sends neither drone flag, 1 sends cabinet_drones_on and 2 sends cabinet_drones_two.
std::uint8_t drones_enabled = 1;
std::int16_t same_track_count = 0;
// The last result of evaluate_join: 0 or 1 while another cabinet is undecided, 2 when nobody
// shares the track, 3 when somebody does, 4 when seven others do.
std::uint32_t join_result = 0;
// 0 and 1 wait for the countdown or the early start, 2 runs the car vote, 3 prepares the start and
// loads the race.
std::uint8_t car_sync_state = 0;
// Time of the track confirmation, or 0 once the track's name has been called.
std::uint32_t track_prompt_at = 0;
std::uint8_t music_stopped_for_prompt = 0;
std::map<std::int32_t, std::vector<std::int32_t>> car_colour_banks;
// In both request numbers -1 means nothing is outstanding.
std::int32_t select_request_first = -1;
std::int32_t select_request_all = -1;

const game::BootValues car_select_boot_values{boot_resets(),
                                              select_entered_at,
                                              last_sent_solo,
                                              car_page,
                                              car_slot,
                                              same_track_count,
                                              join_result,
                                              car_sync_state,
                                              track_prompt_at,
                                              car_colour_banks,
                                              car_chosen,
                                              drones_enabled,
                                              last_sent_track,
                                              music_stopped_for_prompt,
                                              select_colour,
                                              select_request_all,
                                              select_request_first};

// Entry i sounds when the count of cabinets on the same track goes from i to i + 1.
const std::array<std::uint16_t, 7> join_chime_rising = {0x80C3, 0x80C4, 0x80C5, 0x80C6,
                                                        0x80C7, 0x80C8, 0x80C9};
// Entry i sounds when that count drops from i + 1 back to i, so both tables share one index for
// the same step.
const std::array<std::uint16_t, 7> join_chime_falling = {0x80D0, 0x80CF, 0x80CE, 0x80CD,
                                                         0x80CC, 0x80CB, 0x80CA};
// Indexed by the track the other cabinets agree on, while track_name_calls below is indexed by
// this cabinet's own choice.
const std::array<std::uint16_t, 8> track_prompt_calls = {0x80DC, 0x80DD, 0x80DE, 0x80E4,
                                                         0x80E0, 0x80E1, 0x80E2, 0x80E3};
const std::array<std::uint16_t, 8> track_name_calls = {0x80E5, 0x80E6, 0x80E7, 0x80ED,
                                                       0x80E9, 0x80EA, 0x80EB, 0x80EC};
const std::array<std::uint16_t, 7> general_prompt_calls = {0x80EE, 0x80EF, 0x80F0, 0x80F1,
                                                           0x80F2, 0x80F3, 0x80F4};

namespace {

constexpr std::uint32_t optional_car_set_option = 0x20;
constexpr std::int32_t lamp_bits_5_to_8 = 0x1E0;
constexpr std::int32_t lamp_bits_5_to_9 = 0x3E0;

using Items = std::vector<std::pair<std::uint8_t, std::int32_t>>;

// The times of the previous wheel-feel calls of the two steps, and of the prompts.
std::uint32_t join_wheel_call = 0;
std::uint32_t car_wheel_call = 0;
// 0 means no prompt is on record, which lets the next one sound without the five-second wait.
std::uint32_t last_track_prompt_at = 0;
std::uint32_t last_prompt_at = 0;
// -1 until the first general prompt picks a random starting point; after that the seven are played
// in rotation.
std::int32_t next_general_prompt = -1;
// Bit k stands for cabinet k being in one of the two select modes when sync_join_countdown last
// looked.
std::uint8_t join_pattern = 0;

// The track, car and transmission choices: a wheel's position picks, keys and a pad's stick step.
game::ChoiceStepper track_stepper;
game::ChoiceStepper car_stepper;
game::ChoiceStepper gear_stepper;
const game::BootValues car_select_prompts_boot_values{
    boot_resets(),       join_wheel_call, car_wheel_call, last_track_prompt_at, last_prompt_at,
    next_general_prompt, join_pattern,    track_stepper,  car_stepper,          gear_stepper};

// While the track is chosen a wheel already turns the rotor to its quarter; the keys and a pad's
// stick, which rest at the centre, leave the car for its own step.
void follow_wheel_quarter() {
  if (game::steering_holds_position()) car_slot = static_cast<std::int16_t>(game::wheel_quarter());
}

bool action_pressed(const game::Runtime& app, GameAction action) {
  return (app.input.actions_pressed.load() & action_bit(action)) != 0;
}

bool held(const game::Runtime& app, GameAction action) {
  return (app.input.actions_held.load() & action_bit(action)) != 0;
}

// Takes either plain bits to light lamps or a complemented mask to put them out, as lamps_off
// passes it.
void lamps(std::int32_t bits) {
  std::int32_t previous = 0;
  game::change_lamps(previous, bits);
}

void lamps_off(std::int32_t bits) { lamps(~bits); }

void send(std::uint16_t type, const Items& items) { send_link_items(type, items); }

// Type 256 announces entry to the join step, 257 a changed track or solo choice, and 258 a
// confirmed track along with the remaining time. The current track and own flags are read here, so
// callers must set them first.
void send_track_message(std::uint16_t type, std::int32_t last) {
  // The link delivers this cabinet's own messages back into its race entry 0; alone, that is all
  // it does with them.
  game::race_entries[0].track = static_cast<std::uint8_t>(game::current_track);
  send(type, {{1, 0}, {2, game::current_track}, {5, own_cabinet_flags()}, {last == 0 ? 5 : 15, last}});
}

// The alive linked cabinets 1..7 of the status table.
template <typename Fn>
void for_each_other_cabinet(Fn&& fn) {
  // A return inside the callback skips just that cabinet; the walk itself goes on.
  for (std::size_t k = 1; k < 8; ++k) {
    const CabinetStatus& c = cabinet_table[k];
    if (c.time_to_live > 0) fn(k, c);
  }
}

bool extra_colour_installed(const game::Runtime& app) {
  return (app.asset_store.installed_bits.load() & optional_car_set_option) != 0;
}

// The selection form's two requests: the first colour set of each car, then every colour set.
void poll_select_requests(game::Runtime& app) {
  if (select_request_first >= 0 && app.asset_loader.is_request_done(select_request_first)) {
    std::unique_ptr<AssetLoadResult> result = app.asset_loader.take_result(select_request_first);
    // Cleared whether or not the load succeeded, so the result is taken once and run_car_select
    // stops waiting even after a failure.
    select_request_first = -1;
    if (result && !result->failed()) {
      const std::vector<int> banks = install_loaded_asset_groups(*result);
      // The banks come in the order the folders were queued, so the first twelve are the cars and
      // SELECT and REFLECT are left out. The minimum keeps a short result from being read past its
      // end.
      std::vector<std::int32_t> cars(banks.begin(), banks.begin() + std::min<std::size_t>(banks.size(), 12));
      set_car_banks(cars);
    } else if (result) {
      spdlog::error("Cragmoor: the selection assets could not be loaded: {}", result->error);
    }
  }
  if (select_request_all >= 0 && app.asset_loader.is_request_done(select_request_all)) {
    std::unique_ptr<AssetLoadResult> result = app.asset_loader.take_result(select_request_all);
    select_request_all = -1;
    if (result && !result->failed()) {
      const std::vector<int> banks = install_loaded_asset_groups(*result);
      // The number of colour sets per car has to match the list that was queued, or banks would
      // slide over to the wrong car.
      const std::size_t n = extra_colour_installed(app) ? 9 : 8;
      std::map<std::int32_t, std::vector<std::int32_t>> by_car;
      std::int32_t car = 0;
      for (std::size_t k = 0; k < banks.size(); ++k) {
        // With eight sets per car, bank 7 is still car 0, bank 8 starts car 1 and bank 17 is the
        // second colour of car 2.
        if (k > 0 && k % n == 0) ++car;
        by_car[car].push_back(banks[k]);
      }
      car_colour_banks = std::move(by_car);
    } else if (result) {
      spdlog::error("Cragmoor: the car colour sets could not be loaded: {}", result->error);
    }
  }
}

void poll_race_request(game::Runtime& app) {
  // Leaves at once when no race load is outstanding or it is still running, so this can be polled
  // on each call.
  if (race_asset_request < 0 || !app.asset_loader.is_request_done(race_asset_request)) return;
  std::unique_ptr<AssetLoadResult> result = app.asset_loader.take_result(race_asset_request);
  race_asset_request = -1;
  if (!result || result->failed()) {
    spdlog::error("Cragmoor: the race assets could not be loaded: {}",
                  result ? result->error : std::string("the loader kept no result"));
    // run_car_select reads and clears this right after polling, and goes back to attract mode
    // instead of starting a race.
    race_assets_failed = true;
    return;
  }
  const std::vector<int> banks = install_loaded_asset_groups(*result);
  // The first group is the HUD; the cars follow it.
  std::vector<std::int32_t> cars;
  // Starts past the HUD group and stops at eight cars, so groups 1 to 8 are used at most.
  for (std::size_t k = 1; k < banks.size() && cars.size() < 8; ++k) cars.push_back(banks[k]);
  set_car_banks(cars);
  // Without its road or paths the race cannot be run.
  if (!take_race_data_files(app, track_folder_path(game::current_track), result->files))
    race_assets_failed = true;
}

// The loading screen stays up at least its minimum time, unless abort is let go.
bool loading_screen_holds(const game::Runtime& app) {
  const bool released = (app.input.actions_released.load() & action_bit(GameAction::abort)) != 0;
  return game::loading_screen_elapsed_ms() < loading_screen_minimum_ms && !released;
}

// Plays one tone per step and blocks about 10 ms after each. Going from 2 to 4 plays rising
// entries 2 and 3; from 4 to 2 plays falling entries 3 and 2. Equal counts play nothing.
void play_chimes(std::int16_t from, std::int16_t to) {
  while (from < to) {
    play_sound_call(join_chime_rising[static_cast<std::size_t>(std::clamp<int>(from, 0, 6))]);
    wait_10_ms();
    ++from;
  }
  while (from > to) {
    play_sound_call(join_chime_falling[static_cast<std::size_t>(std::clamp<int>(from - 1, 0, 6))]);
    wait_10_ms();
    --from;
  }
}

// The first frame of the join step.
void begin_join(game::Runtime& app) {
  // The stamp the status beacons announce; the computer cars' bodies are drawn from it.
  link_join_stamp = static_cast<std::uint64_t>(game::clock_elapsed_ns());
  // A new race: nothing used in the last one keeps this one's time from the best times.
  race_cheat_used = 0;
  car_chosen = 0;
  transmission_chosen = 0;
  automatic_transmission = 1;
  game::chosen_car = -1;
  car_page = 0;
  drones_enabled = 1;
  game::force_level_option = 1;
  same_track_count = 0;
  track_prompt_at = 0;
  join_result = 0;
  game::set_countdown(16000);
  // Stays 0 even if the next line turns solo on: the comparison later in run_join_select then
  // finds a difference and sends the solo flag, which the 0xC3 announced below does not contain.
  last_sent_solo = 0;
  game::solo_race = held(app, GameAction::gear_reverse) ? 1 : 0;
  track_stepper.reset();
  car_stepper.reset();
  gear_stepper.reset();
  // The steppers are reset first so that the pick made in an earlier race does not influence this
  // one.
  game::current_track = game::step_choice(track_stepper, game::current_track, 7);
  last_sent_track = static_cast<std::int16_t>(game::current_track);
  follow_wheel_quarter();
  game::chosen_car = static_cast<std::int16_t>(car_slot + car_page);
  linked_cabinets = 1;
  // Starts the one-second lockout in run_join_select, so an accelerator already down on entry does
  // not confirm the track.
  select_entered_at = game::now_ms<std::uint32_t>();
  own_cabinet_flags() = 0xC3;
  // Has to follow the track and flag assignments, because the message is built from both.
  send_track_message(256, 0);
  rotor_choices = 4;
  create_car_select_pads();
  reset_link_votes();
}

void confirm_track(game::Runtime&) {
  // Runs the chimes back down from the number of cabinets that shared the track.
  play_chimes(same_track_count, 0);
  track_prompt_at = game::now_ms<std::uint32_t>();
  if (game::solo_race != 0) {
    own_cabinet_flags() |= cabinet_track_chosen | cabinet_solo;
    send_track_message(258, game::countdown_remaining());
    // Tested before track_chosen is set, so a player who confirmed earlier and now switches to
    // solo from the waiting screen does not hear the confirmation twice.
    if (track_chosen == 0) play_sound_call(0x808B);
    track_chosen = 1;
    go_solo();
  } else {
    own_cabinet_flags() &= static_cast<std::uint8_t>(~cabinet_solo);
    // evaluate_join plays its own sound for the outcome, which is why this branch has none.
    join_result = evaluate_join(join_result);
    track_chosen = 1;
    send_track_message(258, game::countdown_remaining());
  }
}

} // namespace

// Returns 0 on the first call after a pause of a second or more and 1 while calls keep coming: 16
// ms after the last call gives 1, 1500 ms gives 0. Each caller's own stamp makes a newly entered
// step begin with 0. The unsigned difference stays right when the clock wraps.
std::int32_t wheel_detent_phase(std::uint32_t& last_call) {
  const std::uint32_t t = game::now_ms<std::uint32_t>();
  const std::int32_t phase = last_call != 0 && t - last_call < 1000 ? 1 : 0;
  last_call = t;
  return phase;
}

// Waits for the game clock to advance 10 ms, but gives up after 20 ms of real time so that a
// stopped game clock cannot hang the caller.
void wait_10_ms() {
  const std::int64_t start = game::millisecond_clock.load();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
  while (game::millisecond_clock.load() - start < 10 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::microseconds(500));
}

void load_car_select_assets(game::Runtime& app) {
  play_sound_call(0x80D3);
  game::set_countdown(999000);
  std::vector<std::string> first;
  // The twelve cars must be queued ahead of the other folders, because poll_select_requests takes
  // the first twelve banks as cars.
  for (std::uint8_t car = 0; car < 12; ++car) first.push_back(car_model_folder(car, 0));
  first.emplace_back("SELECT");
  first.emplace_back("REFLECT");
  select_request_first = app.asset_loader.queue_request(std::move(first), 11);
  select_request_all = app.asset_loader.queue_request(list_car_select_sets(extra_colour_installed(app)), 9);
  game::game_mode = car_select;
}

// A nonzero race handles the race load, zero the selection load. True means the loading screen
// still has to stay; false means there is nothing to wait for, the load has just been finished
// off, or it failed.
bool run_car_select(game::Runtime& app, std::int32_t race) {
  if (race != 0) {
    // Noted before polling, which may clear the request: a load that completes in this very call
    // must still reach the code that closes the screen and moves on.
    const bool pending = race_asset_request >= 0;
    poll_race_request(app);
    if (race_assets_failed) {
      // Without its road or its cars the race cannot be run.
      race_assets_failed = false;
      spdlog::error("Cragmoor: the race could not be loaded; back to attract mode");
      abandon_race_start(app);
      return false;
    }
    if (!pending && !loading_screen_shown()) return false;
    if (race_asset_request >= 0 || loading_screen_holds(app)) return true;
    game::clear_loading_screen_timer();
    show_loading_screen(app, false, false);
    start_solo_race(app);
    return false;
  }
  // The same order matters here: without the earlier note, a request finishing now could look as
  // if none had been made.
  const bool pending = select_request_first >= 0 || select_request_all >= 0;
  poll_select_requests(app);
  if (!pending && !loading_screen_shown()) return false;
  if (select_request_first >= 0 || select_request_all >= 0 || loading_screen_holds(app)) return true;
  game::clear_loading_screen_timer();
  show_loading_screen(app, false, false);
  create_car_select_room();
  return false;
}

void run_join_select(game::Runtime& app) {
  if (track_chosen == 0) {
    game::wheel_select_with_detents(wheel_detent_phase(join_wheel_call), 7, 40, 1);
  } else {
    game::set_wheel_force(0.0f);
  }
  game::step_camera_path();
  // Runs before begin_join because it may restart the countdown; on the first call the 16000 set
  // there must have the last word.
  sync_join_countdown();
  if (last_sent_track == -1) begin_join(app);

  if (track_chosen != 0) {
    show_link_wait_screen(true);
    if (game::solo_race != 0) {
      // confirm_track has already gone solo on an earlier call; this one leaves the join step
      // without any vote.
      go_solo();
      show_preparing_car(app);
      return;
    }
    // The track vote: alone, it agrees as soon as this cabinet's own vote has come back.
    if (link_wait_phase == 2 || link_wait_phase == 3) {
      if (sync_track_choice()) show_preparing_car(app);
      return;
    }
    link_wait_phase = 1;
    lamps(0x7FFFFEFF);
    game::blink_button_lamp(0x200, action_bit(GameAction::radio));
    // Every cabinet of the race has chosen: nobody is left to wait for.
    if (all_chosen != 0 && game::countdown_remaining() > 1000) game::set_countdown(1000);
    // Announces a second less than is left, so 8000 is sent with 9000 remaining; this line does
    // not change the local countdown.
    if (action_pressed(app, GameAction::radio)) send_track_message(258, game::countdown_remaining() - 1000);
    follow_wheel_quarter();
    game::chosen_car = static_cast<std::int16_t>(car_slot + car_page);
    if (game::solo_race == 0 && held(app, GameAction::gear_reverse) &&
        (game::accelerator_pressed() || action_pressed(app, GameAction::abort))) {
      // Set before confirm_track, which branches on it, so a waiting player can still leave for a
      // solo race.
      game::solo_race = 1;
      confirm_track(app);
      return;
    }
    join_result = evaluate_join(join_result);
    // A result below 2 means somebody is still choosing, so the wait goes on even after the time
    // is up.
    if (game::countdown_expired() && join_result >= 2) {
      link_wait_phase = 2;
      lamps_off(lamp_bits_5_to_8);
    }
    return;
  }

  // The one-second lockout covers the timeout too. The track is taken with 500 ms left rather than
  // at zero.
  const bool confirm = game::now_ms<std::uint32_t>() - select_entered_at > 1000 &&
                       (game::accelerator_pressed() || action_pressed(app, GameAction::abort) ||
                        game::countdown_remaining() <= 500);
  if (confirm) {
    confirm_track(app);
    return;
  }
  show_link_wait_screen(true);
  game::current_track = game::step_choice(track_stepper, game::current_track, 7);
  follow_wheel_quarter();
  game::chosen_car = static_cast<std::int16_t>(car_slot + car_page);
  if (action_pressed(app, GameAction::view1)) mirror_track ^= 1;
  game::solo_race = held(app, GameAction::gear_reverse) ? 1 : 0;
  // Messages go out only on a change, so holding the wheel still does not fill the link.
  if (game::current_track != last_sent_track || game::solo_race != last_sent_solo) {
    // Clears bit 3 and puts the solo choice there: 0xC3 becomes 0xCB with solo on and returns to
    // 0xC3 with it off.
    own_cabinet_flags() = static_cast<std::uint8_t>((own_cabinet_flags() & 0xF7) | game::solo_race << 3);
    send_track_message(257, 0);
    last_sent_track = static_cast<std::int16_t>(game::current_track);
    last_sent_solo = game::solo_race;
    play_sound_call(0x808B);
  }
  // Counts the others on this track whether they have confirmed it or are still choosing, and
  // plays a chime for each step of change.
  std::int16_t count = 0;
  for (std::size_t k = 1; k < 8; ++k) {
    const game::RaceEntry& e = game::race_entries[k];
    if (e.track == game::current_track && (e.flags & (cabinet_track_chosen | cabinet_choosing)) != 0) ++count;
  }
  if (count != same_track_count) {
    play_chimes(same_track_count, count);
    same_track_count = count;
  }
  play_track_select_prompt();
}

// The common way out of the join step for solo and linked races. It gives the car choice a fresh
// 16 seconds, starts the car handshake from its first state and clears the link votes so those for
// the track do not carry over.
void show_preparing_car(game::Runtime& app) {
  game::game_mode = linked_car_select;
  game::set_countdown(16000);
  show_link_wait_screen(false);
  game::camera_path.restart = true;
  show_select_panel(app, true);
  car_sync_state = 0;
  link_wait_phase = 3;
  clear_link_votes();
}

void run_linked_car_select(game::Runtime& app) {
  // The wheel feel follows the step: four detents for the cars, two for the transmission, and no
  // force once both are chosen.
  if (car_chosen == 0) {
    game::wheel_select_with_detents(wheel_detent_phase(car_wheel_call), 4, 30, 1);
  } else if (transmission_chosen == 0) {
    game::wheel_select_with_detents(wheel_detent_phase(car_wheel_call), 2, 45, 3);
  } else {
    game::set_wheel_force(0.0f);
  }
  game::step_camera_path();
  if (car_chosen != 0) {
    finish_linked_car_select(app);
    return;
  }
  const std::uint32_t t = game::now_ms<std::uint32_t>();
  if (t - select_entered_at > 1000 &&
      (game::accelerator_pressed() || action_pressed(app, GameAction::abort) || game::countdown_expired())) {
    car_chosen = 1;
    // Restarted so that the press which chose the car does not also choose the transmission;
    // finish_linked_car_select measures its lockout from here.
    select_entered_at = t;
    spin_started_at = t;
    lamps_off(lamp_bits_5_to_9);
    // Adds 11 seconds to what is left: 4000 becomes 15000, and an expired countdown becomes 11000.
    // Negative values are cut to 0 before the conversion to unsigned.
    game::set_countdown(static_cast<std::uint32_t>(std::max(game::countdown_remaining(), 0) + 11000));
    constexpr std::array<std::uint16_t, 4> deselect = {0x80B7, 0x80B9, 0x80BB, 0x8099};
    play_sound_call(deselect[static_cast<std::size_t>(std::clamp<int>(car_slot, 0, 3))]);
    if (car_slot == 3) {
      play_sound_call(0x8097);
      play_sound_call(0x808D);
    } else {
      play_sound_call(0x804B);
    }
    if (rotor_moving != 0) {
      play_sound_call(0x808F);
      rotor_moving = 0;
    }
    const std::uint8_t drones = drones_enabled == 2   ? cabinet_drones_two
                                : drones_enabled == 1 ? cabinet_drones_on
                                                      : 0;
    // 0xF9 clears bits 1 and 2 before the current drone choice is put in, so an earlier setting
    // does not linger.
    own_cabinet_flags() =
        static_cast<std::uint8_t>((own_cabinet_flags() & 0xF9) | drones | cabinet_car_chosen);
    return;
  }
  car_slot = static_cast<std::int16_t>(game::step_choice(car_stepper, car_slot, 4));
  // Kept because show_select_page needs both the page being left and the new one.
  const std::int16_t old_page = car_page;
  // Steps through pages 0, 4, 8 and back to 0; the slot stays the same.
  if (action_pressed(app, GameAction::view1))
    car_page = static_cast<std::int16_t>(car_page >= 8 ? 0 : car_page + 4);
  game::chosen_car = static_cast<std::int16_t>(car_slot + car_page);
  place_select_cars();
  if (car_page != old_page) {
    show_select_page(old_page, car_page);
    play_sound_call(0x80B5);
  }
  // Holding radio gives two view buttons a second meaning: view2 toggles the drones and view3
  // steps the force level 0, 1, 2, 0. Without it view3 changes the colour. view1 was handled above
  // and turns the page either way.
  if (held(app, GameAction::radio)) {
    lamps(0x200);
    game::blink_button_lamp(0x20, action_bit(GameAction::view1));
    game::blink_button_lamp(0x40, action_bit(GameAction::view2));
    // From 2 this goes to 0 and then to 1, so a press does not bring 2 back.
    if (action_pressed(app, GameAction::view2)) drones_enabled = drones_enabled != 0 ? 0 : 1;
    if (action_pressed(app, GameAction::view3))
      game::force_level_option = static_cast<std::uint8_t>((game::force_level_option + 1) % 3);
  } else {
    if (action_pressed(app, GameAction::view3)) {
      // With the optional set the order is 7, 8, 0; without it 8 is turned into 0, so 7 is
      // followed by 0.
      std::uint8_t colour = select_colour >= 8 ? 0 : static_cast<std::uint8_t>(select_colour + 1);
      if (colour == 8 && !extra_colour_installed(app)) colour = 0;
      select_colour = colour;
      car_colour = colour;
      {
        // The settings are changed under the configuration's mutex, and marked as changed only if
        // the colour really differs.
        const std::lock_guard lock(app.config->mutex());
        GameplaySettings& settings = app.config->cgm_gameplay;
        if (static_cast<std::uint8_t>(settings.car_color) != colour) {
          settings.car_color = static_cast<CarColor>(colour);
          settings.changed = 1;
        }
      }
      apply_select_colour();
      play_sound_call(0x80B5);
    }
    lamps_off(0x2E0);
  }
  // The track's name follows its confirmation by more than a second; clearing the stamp makes it a
  // single call.
  if (track_prompt_at != 0 && game::now_ms<std::uint32_t>() - track_prompt_at > 1000) {
    play_sound_call(track_name_calls[static_cast<std::size_t>(std::clamp(game::current_track, 0, 7))]);
    track_prompt_at = 0;
  }
}

void finish_linked_car_select(game::Runtime& app) {
  if (transmission_chosen == 0) {
    // Ignores input for the first 334 ms after the car was chosen, and the timeout as well.
    const bool confirm = game::now_ms<std::uint32_t>() - select_entered_at >= 334 &&
                         (game::accelerator_pressed() || action_pressed(app, GameAction::abort) ||
                          game::countdown_remaining() < 1000 || game::countdown_expired());
    // Position 0 of the stepper is automatic and 1 is manual, the reverse of the flag, so the
    // value is flipped on the way in and out.
    automatic_transmission =
        game::step_choice(gear_stepper, automatic_transmission != 0 ? 0 : 1, 2, 3) == 0 ? 1 : 0;
    if (!confirm) {
      game::latch_brake_fixed();
      return;
    }
    {
      // The record belongs to the car simulation, so it is written with the simulation mutex held,
      // and the lock ends before the message is sent.
      const game::SimulationLock lock(app.simulation_mutex);
      game::car_sim_records[0].automatic_input = static_cast<std::uint8_t>(automatic_transmission);
    }
    transmission_chosen = 1;
    game::set_wheel_force(0.0f);
    lamps_off(lamp_bits_5_to_9);
    play_sound_call(0x808A);
    const auto track = static_cast<std::size_t>(std::clamp(game::current_track, 0, 7));
    // Announces the chosen car with the difficulty and laps configured for this track; 0x7F
    // removes bit 7 from the flags sent.
    send(259, {{1, 0},
               {4, game::chosen_car},
               {5, own_cabinet_flags() & 0x7F},
               {17, game::configured_track_difficulty[track]},
               {21, own_markers_option},
               {22, game::configured_track_laps[track]}});
    return;
  }
  switch (car_sync_state) {
    case 0:
    case 1:
      car_sync_state = 1;
      // The early start comes once every cabinet of the race has announced its car; alone, that
      // is as soon as this cabinet's own announcement has come back.
      if (game::countdown_expired() || link_early_start != 0) {
        // Consumed here so that an early start takes effect once.
        link_early_start = 0;
        // A solo race has nobody to agree with and skips the car vote.
        car_sync_state = game::solo_race != 0 ? 3 : 2;
        if (car_sync_state == 2) car_vote_phase = 2;
      }
      break;
    case 2:
      if (sync_car_choice()) car_sync_state = 3;
      break;
    default:
      // Preparing and loading happen on separate calls: the first waits for start_applied, and the
      // mode test then keeps the load from being started again.
      if (start_applied == 0) {
        prepare_link_start();
      } else if (game::game_mode != load_race) {
        start_race_load(app);
      }
      break;
  }
}

void start_race_load(game::Runtime& app) {
  game::game_mode = load_race;
  show_select_panel(app, false);
  // The race's cars are the race entries as the link layer left them: this cabinet's car from its
  // own announcement, the computer cars from the start data.
  game::demo_race = 0;
  // Entry 0 is this cabinet's own car.
  game::viewed_car = 0;
  show_loading_screen(app, true, true);
}

void start_linked_race(game::Runtime&) {
  const std::uint8_t view = game::camera_mode;
  // Of the three view lamps at most one is lit: view 2 clears 0x20, sets 0x40 and clears 0x80.
  lamps(view == 1 ? 0x20 : ~0x20);
  lamps(view == 2 ? 0x40 : ~0x40);
  lamps(view == 3 ? 0x80 : ~0x80);
  // Whichever runs out first, the seconds or the countdown, starts the race; both counts are
  // zeroed so the display does not keep an old number.
  if (start_seconds < 1 || game::countdown_expired()) {
    start_seconds = 0;
    game::start_count = 0;
    game::update_start_countdown(false);
    game::game_mode = start_race;
    return;
  }
  send_start_countdown();
  game::start_count = start_seconds;
  // Longer waits are sent and stored but not shown; the start countdown appears from 3 on.
  if (start_seconds <= 3) game::update_start_countdown(start_seconds > 0);
}

void reset_select_options() {
  track_chosen = 0;
  car_chosen = 0;
  transmission_chosen = 0;
  drones_enabled = 1;
  game::force_level_option = 1;
  game::solo_race = 0;
  mirror_track = 0;
  // Makes the next run_join_select call begin_join again.
  last_sent_track = -1;
  // A request of an earlier session is never polled again.
  select_request_first = select_request_all = race_asset_request = -1;
  race_assets_failed = false;
  // The car banks name loaders of an earlier session.
  car_banks = {};
  game::clear_loading_screen_timer();
}

// Judges the other cabinets' track choices, with the previous result deciding what is kept and
// which sounds play. Callers must pass back the last return value.
std::uint32_t evaluate_join(std::uint32_t previous) {
  bool undecided = false;
  int joined = 0;
  for_each_other_cabinet([&](std::size_t k, const CabinetStatus& c) {
    // Cabinets outside the two select modes, and solo ones below, neither delay the decision nor
    // count as joined.
    if (c.record.game_mode != car_select && c.record.game_mode != linked_car_select) return;
    const game::RaceEntry& e = game::race_entries[k];
    if ((e.flags & cabinet_solo) != 0) return;
    if ((e.flags & cabinet_track_chosen) == 0) {
      undecided = true;
    } else if (e.track == game::current_track) {
      ++joined;
    }
  });
  // One undecided cabinet takes a settled result back to 1, while 0 stays 0. The 1 remembers that
  // a result was already announced.
  if (undecided) return previous != 0 ? 1 : 0;
  // Checked ahead of the rule that keeps old results, so 2 or 3 can still rise to 4 when the
  // seventh cabinet joins; the sound plays once.
  if (previous != 4 && joined == 7) {
    play_sound_call(0x80C2);
    return 4;
  }
  // A settled result holds until somebody becomes undecided, so 2 does not turn into 3 directly.
  if (previous > 1) return previous;
  if (joined > 0) {
    // Silent when coming from 1: after 0 to 3 has sounded, a newcomer gives 1, and its decision
    // brings back 3 without a second sound.
    if (previous != 1) play_sound_call(0x80D1);
    return 3;
  }
  if (previous != 1) play_sound_call(0x808B);
  return 2;
}

void sync_join_countdown() {
  if (game::game_mode != car_select) return;
  std::uint8_t pattern = 0;
  bool counted = false;
  std::int32_t largest = 0;
  for (std::size_t k = 0; k < 8; ++k) {
    const CabinetStatus& c = cabinet_table[k];
    if (c.time_to_live <= 0 || (c.record.game_mode != car_select && c.record.game_mode != linked_car_select))
      continue;
    // Cabinets 0 and 2 selecting give pattern 5.
    pattern = static_cast<std::uint8_t>(pattern | 1u << k);
    // This cabinet and those already choosing cars count in the pattern, but their remaining time
    // is not compared.
    if (k == 0 || c.record.game_mode != car_select) continue;
    counted = true;
    largest = std::max(largest, link_node_time_remaining(static_cast<std::uint8_t>(k)));
  }
  // When somebody arrives or leaves, the countdown restarts and the time comparison waits for the
  // next call.
  if (pattern != join_pattern) {
    join_pattern = pattern;
    game::restart_countdown();
    return;
  }
  const std::int32_t remaining = game::countdown_remaining();
  // Raises a countdown that lags by more than 100 ms: with 9000 here and 9500 elsewhere it becomes
  // 9400, while 9450 is left alone. An expired countdown is not revived.
  if (counted && remaining > 0 && remaining < largest - 100) game::set_countdown_remaining(largest - 100);
}

void end_prompt_silence() {
  if (music_stopped_for_prompt == 0) return;
  music_stopped_for_prompt = 0;
  play_sound_call(0x8000);
}

void play_track_select_prompt() {
  const std::uint32_t t = game::now_ms<std::uint32_t>();
  std::int32_t common = -1;
  bool differ = false;
  for_each_other_cabinet([&](std::size_t k, const CabinetStatus& c) {
    const game::RaceEntry& e = game::race_entries[k];
    if (c.record.game_mode != car_select || (e.flags & cabinet_track_chosen) == 0 ||
        (e.flags & cabinet_solo) != 0)
      return;
    // Disagreement is judged among the other cabinets' confirmed tracks; this cabinet's own choice
    // plays no part.
    if (common >= 0 && common != e.track) differ = true;
    common = e.track;
  });
  if (differ) {
    // Forgetting the last prompt lets one sound straight away once the others agree again.
    last_track_prompt_at = 0;
    return;
  }
  if (music_stopped_for_prompt != 0) {
    // Outside attract mode the flag is dropped without the sound call that end_prompt_silence
    // makes.
    if (game::game_mode != attract) {
      music_stopped_for_prompt = 0;
    } else if (t - last_track_prompt_at > 3000) {
      end_prompt_silence();
    }
  }
  const std::int32_t remaining = game::countdown_remaining();
  if (common >= 0 && remaining > 3000) {
    // The first prompt is immediate, later ones come five seconds apart while more than three
    // seconds remain.
    if (last_track_prompt_at == 0 || t - last_track_prompt_at >= 5000) {
      if (game::game_mode == attract) play_sound_call(0x8000);
      play_sound_call(track_prompt_calls[static_cast<std::size_t>(std::clamp(common, 0, 7))]);
      music_stopped_for_prompt = game::game_mode == attract ? 1 : 0;
      last_track_prompt_at = t;
      // Also pushes back the general prompts, so one does not follow right behind a track prompt.
      last_prompt_at = t;
    }
    return;
  }
  if (game::game_mode != car_select && remaining > 1000 &&
      (last_prompt_at == 0 || t - last_prompt_at >= 5000)) {
    // Starts at a random one of the seven and then goes round in order, 6 being followed by 0.
    next_general_prompt = next_general_prompt < 0 ? static_cast<std::int32_t>(game::random_uniform(7))
                                                  : (next_general_prompt + 1) % 7;
    play_sound_call(general_prompt_calls[static_cast<std::size_t>(next_general_prompt)]);
    last_prompt_at = t;
  }
}

} // namespace tvl::cgm
