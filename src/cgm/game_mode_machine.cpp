// The older game's mode machine.
#include "cgm/game_mode_machine.hpp"

#include "cgm/game_boot.hpp"
#include "game/boot_reset.hpp"
#include "game/runtime.hpp"
#include "assets/asset_loader.hpp"
#include "cgm/attract_sequence.hpp"
#include "cgm/best_times_file.hpp"
#include "cgm/car_select.hpp"
#include "cgm/car_objects.hpp"
#include "cgm/car_reset.hpp"
#include "cgm/car_sounds.hpp"
#include "cgm/hud_layout.hpp"
#include "cgm/link_layer.hpp"
#include "cgm/loading_screen.hpp"
#include "cgm/drone_setup.hpp"
#include "cgm/positional_sound.hpp"
#include "cgm/race_distance.hpp"
#include "cgm/race_route.hpp"
#include "cgm/object_callbacks.hpp"
#include "cgm/race_effects.hpp"
#include "cgm/track_objects.hpp"
#include "cgm/race_screens.hpp"
#include "cgm/hud_map.hpp"
#include "cgm/race_hud.hpp"
#include "cgm/race_setup.hpp"
#include "cgm/race_state.hpp"
#include "cgm/road_surface.hpp"
#include "cgm/simulation_tick.hpp"
#include "cgm/sound_calls.hpp"
#include "cgm/world_objects.hpp"
#include "core/config.hpp"
#include "core/game_action.hpp"
#include "game/cabinet_lamps.hpp"
#include "game/camera_control.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/drone_control.hpp"
#include "game/drone_paths.hpp"
#include "game/finish_lines.hpp"
#include "game/race_route.hpp"
#include "game/stuck_cars.hpp"
#include "game/game_clock.hpp"
#include "game/live_settings.hpp"
#include "game/race_state.hpp"
#include "game/random_numbers.hpp"
#include "game/render_state.hpp"
#include "game/road_data.hpp"
#include "game/scene_lighting.hpp"
#include "game/steering_model.hpp"
#include "game/surface_query.hpp"
#include "game/tick_inputs.hpp"
#include "game/simulation_thread.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tvl::cgm {

using game::car_race_records;
using game::car_sim_records;

// Drives the game from attract mode through car select, loading, grid, race, race over and back,
// one step a frame: run_frame reads game::game_mode, calls that mode's handler, and the handler
// moves on by writing the next mode. A race is loaded in place by load_and_start_race, in the
// background by queue_demo_race_load and poll_demo_race_load, or taken from a kept world by
// start_solo_race; all three end in setup_race, which needs the track data in place. Blocks that
// stop the simulation or disable car controls hold the simulation mutex, and car objects are
// released only after that.
std::int32_t race_asset_request = -1;
bool race_assets_failed = false;
// Registered with the boot resets, so a game started again from the main menu does not wait on a
// request number left by the previous one.
const game::BootValues race_asset_request_boot_values{boot_resets(), race_asset_request, race_assets_failed};

namespace {

// The background load of a demo race's asset groups, while it runs; main thread.
struct DemoRaceLoad {
  // Negative means no load is running; the poll, the abandon call and demo_race_loading all test
  // this.
  std::int32_t request = -1;
  // Taken when the load is queued, so the load is finished for that track even if
  // game::current_track changes meanwhile.
  std::int32_t track = 0;
  bool with_hud = false;
};
DemoRaceLoad demo_race_load;
const game::BootValues demo_race_load_boot_values{boot_resets(), demo_race_load};

// Looked up in the asset store's installed bits by start_game; without it car colour 8 is not
// offered and falls back to 0.
constexpr std::uint32_t optional_car_set_bit = 0x20;
constexpr std::int32_t lamp_radio = game::lamp_fourth_button;
constexpr std::int32_t lamp_abort = game::lamp_start;

std::uint32_t pressed(const game::Runtime& app) { return app.input.actions_pressed.load(); }

// Takes the lamps to put out and passes on the complement, so all other bits of the mask stay set.
// The previous state handed back is not needed here.
void clear_lamps(std::int32_t bits) {
  std::int32_t previous = 0;
  game::change_lamps(previous, ~bits);
}

// Passes the car number stored in the list, not the position in it. A return inside the callback
// ends the work for that car only; the loop goes on with the next.
void for_each_race_car(auto&& fn) {
  for (std::size_t k = 0; k < game::car_count; ++k) fn(game::race_car_list[k]);
}

// The race route's calls into this game's screens, music and link messages.
void install_race_route_hooks() {
  race_route_hooks.show_race_over_screen = [](bool show) {
    if (show) {
      show_race_over_screen();
    } else {
      hide_race_over_screen();
    }
  };
  race_route_hooks.set_map_checkpoint_marker = set_map_checkpoint_marker;
  race_route_hooks.show_checkpoint_time = show_checkpoint_time;
  race_route_hooks.show_finish_banners = game::show_finish_texture;
  race_route_hooks.play_race_music = [](std::int32_t song) {
    play_race_music(static_cast<std::uint8_t>(song));
  };
  // Each item is a pair of tag and value. The tag is narrowed to 8 bits and the value kept at 32,
  // the form send_link_items takes; a count of 0 sends the message with no items.
  race_route_hooks.send_link_items = [](std::int32_t type, const std::int32_t(*items)[2],
                                        std::int32_t count) {
    std::vector<std::pair<std::uint8_t, std::int32_t>> pairs;
    for (std::int32_t k = 0; k < count; ++k)
      pairs.emplace_back(static_cast<std::uint8_t>(items[k][0]), items[k][1]);
    send_link_items(static_cast<std::uint16_t>(type), pairs);
  };
}

// After the race data is in place: the 10-second wait on the grid.
void enter_pre_race(game::Runtime& app) {
  game::set_countdown(10000);
  update_sound_rate_dividers(0);
  // Opens the time window in which handle_race_buttons may blink the radio lamp; 0 would mean no
  // prompt.
  radio_prompt_since = game::now_ms<std::int64_t>();
  link_race_phase = 2;
  game::game_mode = pre_race;
  // Cleared so that run_pre_race checks the linked cabinets afresh for this race.
  game::pre_race_ready = 0;
  // Explorer mode counts only in a solo race without computer cars. run_start_race reads this to
  // pick the countdown, and leave_race clears it.
  explorer_race = game::solo_race_without_drones() ? app.config->general.explorer_mode : 0;
}

// Ends a race in two stages. When the countdown runs out the cars first coast, and only once all
// of them stand still does the mode become race_over.
void run_race_mode(game::Runtime& app) {
  game::update_shifter_gear();
  update_race_frame(app);
  handle_race_buttons(app);
  if (game::time_out_coasting) {
    if (game::all_cars_stopped()) {
      constexpr std::array<std::pair<std::uint8_t, std::int32_t>, 4> items{{{1, 0}, {16, 0}, {8, 0}, {9, 1}}};
      send_link_items(266, items);
      game::game_mode = race_over;
    }
    // Time added by a checkpoint meanwhile: the race goes on.
    if (!game::countdown_expired()) {
      game::time_out_coasting = false;
      play_sound_call(0x809B);
    }
  } else if (game::countdown_expired()) {
    // The mode stays race here; from the next frame the branch above watches for the cars to stop
    // or for new time.
    game::time_out_coasting = true;
    play_sound_call(0x809A);
  }
}

// Stores the result after the race-over screen has been torn down, then hands over to attract
// mode.
void run_race_done(game::Runtime& app) {
  reset_link();
  // The finish announcement moved the pending time into the finish value; a car that did not
  // finish has no time.
  const game::CarRaceRecord& player = car_race_records[0];
  const std::int32_t time = player.finished == 1 ? static_cast<std::int32_t>(player.finish_value) : 0;
  // A negative finish value is stored as 0, the same as no time, because the parameter is unsigned
  // and would turn it into a huge one.
  record_race_result(app.save_data_folder, static_cast<std::int16_t>(game::current_track),
                     static_cast<std::uint32_t>(std::max(time, 0)), mirror_track,
                     car_sim_records[0].car_choice);
  std::int32_t previous = 0;
  game::change_lamps(previous, 0x7FFFFC1F);
  game::game_mode = attract;
}

// Loads only in a frame in which car select returns false and has left the mode at load_race. The
// load blocks the main thread; a failure is cleaned up by abandon_race_start, which also sets
// attract mode.
void run_load_race(game::Runtime& app) {
  if (run_car_select(app, 1) || game::game_mode != load_race) return;
  if (!load_and_start_race(app, true)) {
    spdlog::error("Cragmoor: the race could not be set up; back to attract mode");
    abandon_race_start(app);
    return;
  }
  enter_pre_race(app);
}

void run_start_race() {
  if (game::solo_race_without_drones()) {
    // The countdown is in milliseconds: 999000 is 999 seconds, and 1000000000 is over 11 days, so
    // an explorer drive in practice never runs out of time.
    game::set_countdown(explorer_race != 0 ? 1000000000u : 999000u);
  } else {
    // Both indexes are limited before use: a current_track of 9 reads entry 7, and a difficulty
    // above 7 reads start time 7.
    const std::size_t track = static_cast<std::size_t>(std::clamp(game::current_track, 0, 7));
    const std::size_t difficulty = std::min<std::size_t>(game::track_difficulty[track], 7);
    game::set_countdown_with_carry(static_cast<std::int32_t>(game::race_route.start_time[difficulty]));
  }
  play_sound_call(0x8095);
  game::reset_race_notice_timers();
  game::game_mode = race;
  // A song picked with the radio button on the grid was only selected, not played; it starts here.
  play_song(race_song);
  show_cd_player();
}

// Holds the race on the grid until every linked cabinet is ready, then calls start_linked_race
// each frame while this mode lasts.
void run_pre_race(game::Runtime& app) {
  game::update_shifter_gear();
  update_race_view(app);
  if (game::pre_race_ready != 0) {
    start_linked_race(app);
  } else {
    std::uint16_t ready = 0;
    for (std::size_t k = 0; k < cabinet_table_size; ++k) {
      // Unlinked slots never set a bit, so ready can only hold bits of linked_cabinets and a plain
      // comparison tells whether all are in.
      if ((linked_cabinets & (1u << k)) == 0) continue;
      const CabinetStatus& c = cabinet_table[k];
      // A cabinet that has gone silent holds nobody up.
      if (c.record.game_mode == pre_race || c.time_to_live == 0)
        ready = static_cast<std::uint16_t>(ready | (1u << k));
    }
    // With linked_cabinets 0b101 and only cabinet 0 on the grid, ready is 0b001 and the wait
    // restarts; once cabinet 2 arrives both are 0b101. With no bits linked, 0 equals 0 and the
    // race is ready at once.
    if (ready == linked_cabinets) {
      game::pre_race_ready = 1;
      start_linked_race(app);
    } else {
      game::restart_countdown();
    }
  }
  update_car_objects();
  handle_race_buttons(app);
  if (game::demo_race == 0) {
    // update_car_objects passes over cars without a received snapshot, so the player's own car
    // gets its model and object here. The flag keeps the model from being applied again each
    // frame.
    if (game::car_model_applied[0] == 0) {
      apply_car_model(0, car_sim_records[0].car_choice, true);
      game::car_model_applied[0] = 1;
    }
    update_car_object(0);
  }
}

// The race set-up's steps that write the car records, under the simulation mutex.
void setup_race_cars(game::Runtime& app) {
  // Held to the end of the function, so the simulation thread cannot tick on half-reset records or
  // a route that does not match them.
  const game::SimulationLock lock(app.simulation_mutex);
  // Reads the configured setting, not explorer_race, which enter_pre_race sets only after this
  // set-up.
  setup_race_route(app.config->general.explorer_mode != 0);
  reset_race_cars(app);
  game::reset_player_model_latch();
  setup_drone_paths();
  build_checkpoint_distances();
  game::time_out_coasting = false;
  crash_recovery_ms = 3500;
  // The race's cars drive on the track's road from now on.
  game::surface_query = &road_surface;
  // Runs last, on the finished route, paths and reset records. Cars not driven here, other than
  // car 0, are not started.
  for_each_race_car([&app](std::uint16_t car) {
    if (car == 0 || car_sim_records[car].driven_here != 0) start_car(app, 0, car);
  });
}

} // namespace

// Last step of the boot: copies the configuration into the game's globals, limiting what is later
// used as an index or count, and sets the state the first frame starts from.
void start_game(game::Runtime& app) {
  const Config& config = *app.config;
  for (std::size_t t = 0; t < track_count; ++t) {
    const TrackSettings& track = config.cgm_gameplay.tracks[t];
    // Values read as indexes and counts stay in range whatever the file says.
    const auto difficulty = static_cast<std::uint8_t>(std::min<int>(track.difficulty, 7));
    // A configured 0 becomes 1 lap and 200 becomes 99.
    const auto laps = static_cast<std::uint8_t>(std::clamp<int>(track.laps, 1, 99));
    // The live and the configured values start out equal.
    game::track_difficulty[t] = game::configured_track_difficulty[t] = difficulty;
    game::track_laps[t] = game::configured_track_laps[t] = laps;
  }
  game::metric_units = config.general.metric;
  game::text_language = static_cast<std::uint8_t>(config.general.language);
  car_colour = std::min<std::uint8_t>(static_cast<std::uint8_t>(config.cgm_gameplay.car_color), 8);
  if (car_colour == 8 && (app.asset_store.installed_bits.load() & optional_car_set_bit) == 0) car_colour = 0;
  player_markers_shown = 1;
  show_damage = config.cgm_gameplay.show_damage;
  game::race_teardown_pending = 0;
  attract_song = static_cast<std::uint8_t>(game::random_uniform(7));
  race_end_sound_at = 0;
  race_end_sound_word = 0;
  game::demo_race_sounds = 1;
  attract_music_on = 1;
  attract_demo_sounds = 1;
  attract_music_setting = 1;
  own_markers_option = player_markers_shown;
  // Makes the next run_frame send the opening sound calls and start the attract music.
  game::first_frame_done = 0;
  reset_hud_timers();
  init_link_layer();
  load_best_times(app.save_data_folder);
  game::zero_wheel_force();
  link_status_sent_at = 0;
  install_race_route_hooks();
}

// One main-thread frame in fixed order: shifter, first-frame sounds, link messages, link status,
// the handler of the current mode, then overlays and object callbacks. A mode written by a handler
// is dispatched in the next frame.
void run_frame(game::Runtime& app) {
  // The shifter is read every frame, so the gear stands ready whichever screen comes next.
  game::update_shifter_gear();
  if (game::first_frame_done == 0) {
    send_sound_call(0x8002);
    play_sound_call(0x8001);
    // Attract songs lie 8 above their index, past the race songs 0 to 7: attract_song 3 plays song
    // 11.
    if (attract_music_on == 1) play_song(static_cast<std::uint8_t>(attract_song + 8));
    game::first_frame_done = 1;
    mark_cabinet_heard(0, 1);
  }
  dispatch_link_messages(LinkQueue::general);
  const auto now = static_cast<std::uint32_t>(game::now_ms<std::int64_t>());
  // Unsigned subtraction keeps the interval right when the 32-bit clock wraps: sent at 0xFFFFFF00
  // and now 0x400 gives 0x500, or 1280 ms.
  if (now - link_status_sent_at > 1000) {
    link_status_sent_at = now;
    broadcast_link_status();
  }
  poll_logo_letters(app);
  switch (game::game_mode) {
    case attract: run_attract(app); break;
    case car_select:
      // Joining other cabinets' selection is run only when car select returns false.
      if (!run_car_select(app, 0)) {
        run_join_select(app);
        link_clock_synced = 0;
      }
      break;
    case linked_car_select: run_linked_car_select(app); break;
    case race: run_race_mode(app); break;
    case race_over: enter_race_over(app); break;
    case race_over_wait: wait_race_over(app); break;
    case race_done: run_race_done(app); break;
    case load_race: run_load_race(app); break;
    case start_race: run_start_race(); break;
    case pre_race: run_pre_race(app); break;
    default: throw std::runtime_error("Invalid game mode");
  }
  // Runs after the mode's handler, so overlays and callbacks it changed are already up to date in
  // this frame.
  game::update_overlay_images();
  run_object_callbacks();
}

// Loads the race files in place and sets the race up. On false nothing has been set up and the
// loading screen is still there; run_load_race clears it through abandon_race_start.
bool load_and_start_race(game::Runtime& app, bool with_hud) {
  // A race loaded here has not passed the loading screen's asset phase, which installs the
  // track-object kinds: without them its world would be built with no object hooks, or on the
  // last race's slots. A demo race's own asset phase installs them.
  if (game::demo_race == 0) install_track_object_types(app);
  reset_positional_sounds();
  build_race_car_list();
  // Drops the last race's body nodes, whose indexes mean nothing in the world about to be built.
  for (game::CarRaceRecord& r : car_race_records) r.body_node = -1;
  if (!load_race_data_files(app, game::current_track, with_hud)) return false;
  if (game::demo_race == 0) remove_loading_screen();
  setup_race(app, with_hud);
  return true;
}

// Starts the background load that poll_demo_race_load finishes. An earlier load is abandoned
// first, so one request at most is tracked; on false none is.
bool queue_demo_race_load(game::Runtime& app, bool with_hud) {
  abandon_demo_race_load(app);
  reset_positional_sounds();
  build_race_car_list();
  for (game::CarRaceRecord& r : car_race_records) r.body_node = -1;
  std::vector<std::string> groups;
  std::vector<AssetFileRead> files;
  if (!begin_race_data_load(app, game::current_track, with_hud, groups, files)) return false;
  demo_race_load.track = game::current_track;
  demo_race_load.with_hud = with_hud;
  demo_race_load.request = app.asset_loader.queue_request(std::move(groups), 11, std::move(files));
  return true;
}

// Call each frame while a load runs. It reports loading until the request is done, then sets up
// the race once; with no request it reports failed.
DemoRaceLoadState poll_demo_race_load(game::Runtime& app) {
  if (demo_race_load.request < 0) return DemoRaceLoadState::failed;
  if (!app.asset_loader.is_request_done(demo_race_load.request)) return DemoRaceLoadState::loading;
  std::unique_ptr<AssetLoadResult> result = app.asset_loader.take_result(demo_race_load.request);
  // Cleared before the result is looked at, so every way out below leaves no load pending and the
  // result is not taken twice.
  demo_race_load.request = -1;
  if (!result || result->failed()) {
    spdlog::error("Cragmoor: the demo race's assets could not be loaded: {}",
                  result ? result->error : "no result");
    return DemoRaceLoadState::failed;
  }
  const std::vector<int> banks = install_loaded_asset_groups(*result);
  if (!finish_race_data_load(app, demo_race_load.track, demo_race_load.with_hud, banks, result->files))
    return DemoRaceLoadState::failed;
  setup_race(app, demo_race_load.with_hud);
  return DemoRaceLoadState::started;
}

bool demo_race_loading() { return demo_race_load.request >= 0; }

// Tells the loader to drop the request, and does nothing when none is running.
void abandon_demo_race_load(game::Runtime& app) {
  if (demo_race_load.request >= 0) app.asset_loader.abandon_request(demo_race_load.request);
  demo_race_load.request = -1;
}

// Resets the record without telling the loader, unlike abandon_demo_race_load.
void forget_demo_race_load() { demo_race_load = {}; }

// Common last part of every race start; the road, paths and world must be loaded. The car records
// are reset before the car objects are created from them, and the caller sets the next game mode.
void setup_race(game::Runtime& app, bool with_hud) {
  // Gives songs 0 to 6; track 7 wraps to song 0.
  race_song = static_cast<std::uint8_t>(game::current_track % 7);
  // The first radio press makes race_song 255, and adding 1 in 8 bits makes the next one 0. Later
  // presses then step through 0 to 7 and round again.
  next_race_song = 255;
  if (game::demo_race == 0) {
    play_sound_call(0x8000);
    play_sound_call(0x8048);
  }
  game::reset_camera_projection();
  game::reset_steering_model();
  setup_race_cars(app);
  create_race_car_objects();
  game::enter_camera_swoop();
  for (std::int32_t car = 0; car < static_cast<std::int32_t>(game::race_car_count); ++car)
    stop_car_surface_sounds(car);
  game::latch_wheel_centre();
  if (game::demo_race == 0) reset_best_time_highlight();
  if (with_hud) build_race_hud();
  update_map_lap_marker(2, -1);
  game::request_fog_mode(3, 0);
}

// Undoes a race start that failed at any point and returns to attract mode.
void abandon_race_start(game::Runtime& app) {
  remove_loading_screen();
  {
    // The simulation is stopped under its mutex, and the lock is given up before the car objects
    // are released.
    const game::SimulationLock lock(app.simulation_mutex);
    game::stop_race_simulation();
    for_each_race_car([](std::uint16_t car) { disable_car_controls(car); });
  }
  for (std::int32_t car = 0; car < static_cast<std::int32_t>(game::race_car_count); ++car)
    release_car_objects(car);
  game::game_mode = attract;
}

void start_solo_race(game::Runtime& app) {
  // Failures by return value and by exception end the same way, in attract mode; enter_pre_race is
  // reached only after a complete set-up.
  try {
    // A world that cannot be built is logged where it is read.
    if (!build_kept_race_world(app, game::current_track, track_folder_path(game::current_track))) {
      abandon_race_start(app);
      return;
    }
    app.input.reset_gear();
    setup_race(app, true);
  } catch (const std::exception& e) {
    spdlog::error("Cragmoor: the solo race could not be set up: {}", e.what());
    abandon_race_start(app);
    return;
  }
  enter_pre_race(app);
}

// Queues the race's assets and returns at once; race_asset_request holds the number under which
// the result can be fetched.
void load_race_assets(game::Runtime& app) {
  race_assets_failed = false;
  reset_positional_sounds();
  build_race_car_list();
  if (game::demo_race == 0) play_sound_call(0x80D3);
  for (game::CarRaceRecord& r : car_race_records) r.body_node = -1;
  const std::string folder = track_folder_path(game::current_track);
  // Only a demo race installs the object kinds here; for other races load_and_start_race does it.
  if (game::demo_race != 0) install_track_object_types(app);
  screen_asset_set = 0;
  game::reset_node_pool();
  // The node pool has just been emptied, so a world kept from before must not be used again.
  forget_kept_race_world();
  // The road, paths and world are read with the groups, on the upload thread: the road and paths
  // are read in as the groups come in, the world once the loading screen is done.
  std::vector<std::string> groups{"HUD"};
  // Set before the cars are chosen; the request then holds the HUD first, the cars from index 1
  // on, the track folder and the reflections.
  screen_asset_set = 3;
  for (std::string& car : choose_race_cars()) groups.push_back(std::move(car));
  groups.push_back(folder);
  groups.emplace_back("REFLECT");
  race_asset_request = app.asset_loader.queue_request(std::move(groups), 11, race_data_files(folder));
}

// Takes a demo race down without the race-over screen's wait. It leaves game_mode alone, so the
// caller decides what follows.
void end_demo_race(game::Runtime& app) {
  // The sound call is left out while a race-end sound is pending or when demo sounds are off.
  if (race_end_sound_at == 0 && game::demo_race_sounds == 1) play_sound_call(0x8000);
  {
    const game::SimulationLock lock(app.simulation_mutex);
    for_each_race_car([](std::uint16_t car) { disable_car_controls(car); });
    game::stop_race_simulation();
  }
  game::reset_wheel_force_state();
  game::set_wheel_force(0.0f);
  send_race_end_sound_call();
  hide_race_over_screen();
  clear_race_overlays();
  clear_object_callbacks();
  for (std::int32_t car = 0; car < static_cast<std::int32_t>(game::race_car_count); ++car)
    release_car_objects(car);
  game::reset_camera_projection();
  game::reset_camera_view();
  clear_lamps(lamp_abort);
  reset_link();
}

// The race's per-frame work on the main thread: view, order and progress first, then each car,
// then the check for stuck cars.
void update_race_frame(game::Runtime& app) {
  update_race_view(app);
  update_race_order();
  update_race_progress();
  for_each_race_car([&app](std::uint16_t car) {
    update_car_crash(car);
    update_car_object(car);
    if (car == game::viewed_car || car_sim_records[car].driven_here != 0) update_car_track_objects(car);
    // Leaves only this car's callback. Past this point the car is restarted, and the mutex is
    // taken just for that, not for the object updates above.
    if (car_race_records[car].restart_request != 1) return;
    const game::SimulationLock lock(app.simulation_mutex);
    if (car == 0) game::set_wheel_force(0.0f);
    // Controls go off before the car is placed anew, and the wheel force is zeroed first for the
    // player so that no old force acts during the restart.
    disable_car_controls(car);
    start_car(app, 2, car);
    if (car == 0) game::latch_wheel_centre();
  });
  // Taken only after the loop, when each per-car lock has been released again.
  const game::SimulationLock lock(app.simulation_mutex);
  game::check_stuck_cars();
}

void handle_race_buttons(game::Runtime& app) {
  // The prompt ends after 10 seconds, and at once when the selected song is not 7.
  if (radio_prompt_since != 0) {
    if (game::now_ms<std::int64_t>() - radio_prompt_since > 9999) {
      radio_prompt_since = 0;
      clear_lamps(lamp_radio);
    } else if (race_song == 7) {
      game::blink_button_lamp(lamp_radio, action_bit(GameAction::radio));
    } else {
      radio_prompt_since = 0;
    }
  }
  const std::uint32_t buttons = pressed(app);
  if ((buttons & action_bit(GameAction::radio)) != 0) {
    // Uses the song selected before this press; the selection moves on afterwards.
    play_race_music(race_song);
    race_song = next_race_song;
    next_race_song = static_cast<std::uint8_t>(race_song + 1);
    if (next_race_song == 8) next_race_song = 0;
    // On the grid the press only selects; run_start_race plays the song.
    if (game::game_mode != pre_race) play_song(race_song);
    show_cd_player();
    // A radio press uses up the frame, so an abort press in the same frame is not acted on.
    return;
  }
  if ((buttons & action_bit(GameAction::abort)) == 0 || game::game_mode != race) return;
  const std::uint16_t viewed = game::viewed_car;
  // Checked before viewed indexes the car records below.
  if (viewed >= game::race_car_count) return;
  // A countdown other than -1 or a waiting restart means the car is already on its way back, and a
  // second reset would disturb it.
  const bool being_reset =
      car_sim_records[viewed].reset_countdown != -1 || car_race_records[viewed].restart_request != 0;
  if (!being_reset && !game::time_out_coasting && game::race_ended == 0) reset_player_car(app, viewed);
}

// Gives cars their models and objects on the grid as their snapshots arrive; a car without one is
// passed over until a later frame.
void update_car_objects() {
  for_each_race_car([](std::uint16_t car) {
    const game::CarSimRecord& sim = car_sim_records[car];
    if (sim.snapshot_received == 0) return;
    if (game::car_model_applied[car] == 0) {
      apply_car_model(car, sim.car_choice, true);
      game::car_model_applied[car] = 1;
    }
    update_car_object(car);
  });
}

// Runs for a single frame: stops the simulation, zeroes the wheel force, shows the race-over
// screen and hands over to wait_race_over with a 4-second countdown.
void enter_race_over(game::Runtime& app) {
  update_map_lap_marker(5, 0);
  attract_music_on = attract_music_setting;
  // A player who finished gets none of these calls, and the race-end sound time stays as it was.
  if (car_race_records[0].finished != 1) {
    play_sound_call(0x8000);
    play_sound_call(0x805C);
    race_end_sound_at = game::now_ms<std::int64_t>();
    race_end_sound_word = 0;
  }
  {
    const game::SimulationLock lock(app.simulation_mutex);
    for_each_race_car([](std::uint16_t car) { disable_car_controls(car); });
    game::stop_race_simulation();
  }
  game::reset_wheel_force_state();
  game::set_wheel_force(0.0f);
  send_race_end_sound_call();
  show_race_over_screen();
  game::set_countdown(4000);
  game::game_mode = race_over_wait;
}

// Waits for the 4 seconds or the abort button, then tears the race down and lets run_race_done
// store the result.
void wait_race_over(game::Runtime& app) {
  if (game::countdown_expired() || (pressed(app) & action_bit(GameAction::abort)) != 0) {
    // leave_race does nothing unless this is 1, so it has to be set before the call.
    game::race_teardown_pending = 1;
    leave_race(app);
    game::reset_camera_projection();
    game::game_mode = race_done;
    clear_lamps(lamp_abort);
    return;
  }
  game::blink_button_lamp(lamp_abort, action_bit(GameAction::abort));
}

// Clears the flag at the end, so a second call cannot release the same car objects again.
void leave_race(game::Runtime&) {
  if (game::race_teardown_pending != 1) return;
  hide_race_over_screen();
  // The race's overlays go with the race-over screen.
  clear_race_overlays();
  clear_object_callbacks();
  for (std::int32_t car = 0; car < static_cast<std::int32_t>(game::race_car_count); ++car)
    release_car_objects(car);
  explorer_race = 0;
  game::race_teardown_pending = 0;
}

void quit_race() {
  // Only a race on the road can be quit, and one that another human drives in runs on.
  if (game::game_mode != race && game::game_mode != pre_race) return;
  if (game::human_car_count > 1) return;
  // Goes straight to race_over without the coasting stage. If car 0 has not finished, the race is
  // then recorded with time 0.
  game::set_countdown(0);
  game::game_mode = race_over;
}

} // namespace tvl::cgm
