// The newer game's mode machine, race set-up and reset, and screen asset sets.
#include "neov/game_modes.hpp"
#include "neov/action_bits.hpp"
#include "neov/crash_effects.hpp"

#include "game/runtime.hpp"
#include "assets/asset_loader.hpp"
#include "assets/object_loader_registry.hpp"
#include "audio/neov/master_volume.hpp"
#include "audio/neov/music_control.hpp"
#include "audio/neov/sound_bank_manager.hpp"
#include "audio/neov/sound_calls.hpp"
#include "audio/neov/sound_globals.hpp"
#include "audio/neov/sound_voice.hpp"
#include "core/config.hpp"
#include "game/boot_reset.hpp"
#include "game/cabinet_lamps.hpp"
#include "game/car_dynamics.hpp"
#include "game/draw_list_registry.hpp"
#include "game/drone_control.hpp"
#include "game/drone_paths.hpp"
#include "game/camera_control.hpp"
#include "game/game_clock.hpp"
#include "game/loading_screen_timer.hpp"
#include "game/live_settings.hpp"
#include "game/popup_sprite.hpp"
#include "game/race_route.hpp"
#include "game/race_state.hpp"
#include "game/render_state.hpp"
#include "game/road_data.hpp"
#include "game/stuck_cars.hpp"
#include "game/steering_model.hpp"
#include "game/tick_inputs.hpp"
#include "input/input_manager.hpp"
#include "neov/attract_clips.hpp"
#include "neov/attract_steps.hpp"
#include "neov/attract_tables.hpp"
#include "neov/attract_texts.hpp"
#include "neov/car_effects.hpp"
#include "neov/car_placement.hpp"
#include "neov/car_sounds.hpp"
#include "neov/car_ticks.hpp"
#include "neov/car_types.hpp"
#include "game/scene_lighting.hpp"
#include "game/simulation_thread.hpp"
#include "neov/cheats.hpp"
#include "neov/catch_up.hpp"
#include "neov/collision_world.hpp"
#include "neov/dob_loader.hpp"
#include "neov/dob_scene.hpp"
#include "neov/driver_analysis.hpp"
#include "neov/drone_setup.hpp"
#include "neov/section_distances.hpp"
#include "neov/effect_events.hpp"
#include "neov/entry_overlay.hpp"
#include "neov/entry_phases.hpp"
#include "neov/front_end.hpp"
#include "neov/game_boot.hpp"
#include "neov/link_join.hpp"
#include "neov/hud_text.hpp"
#include "neov/impact_sounds.hpp"
#include "neov/keypad.hpp"
#include "neov/force_elements.hpp"
#include "neov/ghost_replay.hpp"
#include "neov/link_lobby.hpp"
#include "neov/link_slots.hpp"
#include "neov/player_table.hpp"
#include "neov/players_file.hpp"
#include "neov/race_camera.hpp"
#include "neov/race_finish.hpp"
#include "neov/race_hud.hpp"
#include "neov/race_keypad.hpp"
#include "neov/race_messages.hpp"
#include "neov/race_seams.hpp"
#include "neov/race_state.hpp"
#include "neov/particles.hpp"
#include "neov/recent_times.hpp"
#include "neov/record_globals.hpp"
#include "neov/scene_objects.hpp"
#include "neov/select_wheel.hpp"
#include "neov/sound_zones.hpp"
#include "neov/split_timing.hpp"
#include "neov/surface_voices.hpp"
#include "neov/track_fog.hpp"
#include "neov/track_progress.hpp"
#include "neov/track_select.hpp"
#include "neov/tyre_smoke.hpp"
#include "neov/world_objects.hpp"
#include "neov/read_ahead_files.hpp"
#include "neov/ghost_files.hpp"
#include "neov/car_models.hpp"
#include "game/world_data.hpp"
#include "core/asset_types.hpp"
#include "core/app_globals.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

namespace tvl::neov {

std::uint8_t first_frame_seen = 0;
std::uint8_t race_ran = 0;
std::uint8_t explorer_race = 0;
std::uint8_t mirror_request = 0;
std::uint8_t music_enabled = 1;
std::uint8_t race_over_music = 1;
std::int32_t race_asset_request = 0;
std::uint8_t pending_attract_step = 0;
std::uint8_t attract_step = 0;
std::int32_t start_countdown_count = 100;
std::uint8_t screen_asset_set = 0xFF;
std::uint8_t hold_hud_assets = 0;
std::array<std::array<std::uint8_t, 7>, 2> track_difficulty_options{};
std::array<std::array<std::uint8_t, 7>, 2> track_laps_options{};
std::int32_t keypad_code = -1;

namespace {

constexpr float stopped_mph = 1.0f;

const Config* game_config = nullptr;
const AssetStore* game_assets = nullptr;

// When the race screens began to come in from black (ms clock, 0 not yet).
std::uint32_t race_info_fade_start = 0;
constexpr std::uint32_t race_info_fade_ms = 125;

// The race screens sway with car 0's side force while it races and after.
float race_hud_shift() {
  const std::uint16_t mode = game::game_mode;
  if (mode != mode_race && mode != mode_race_over && mode != mode_results) return 0.0f;
  return game::car_sim_records[0].force_sum.y / 6000.0f;
}

// After a link wait the pre-race, the race and its results come in from black over 125 ms; the
// attract mode only starts the clock, so its demo races never fade.
void draw_race_info_fade(QuadBatcher& batcher) {
  const std::uint16_t mode = game::game_mode;
  if (mode == mode_link_join) race_info_fade_start = 0;
  if (mode != mode_attract && mode != mode_race && mode != mode_race_over && mode != mode_results &&
      mode != mode_pre_race)
    return;
  const auto now = static_cast<std::uint32_t>(game::millisecond_clock.load());
  if (race_info_fade_start == 0) race_info_fade_start = now;
  if (mode == mode_attract) return;
  const std::uint32_t elapsed = now - race_info_fade_start;
  if (elapsed <= race_info_fade_ms)
    batcher.draw_fade_to_black(1.0f - static_cast<float>(elapsed) / static_cast<float>(race_info_fade_ms));
}

std::string track_folder(std::int32_t track) { return fmt::format("TRACKS/TRACK{}", track + 1); }

// A group that cannot be read (missing or damaged files) is logged and counts as not loaded.
std::int32_t load_group(std::string_view name) {
  try {
    return load_asset_group(name, true);
  } catch (const std::exception& e) {
    spdlog::error("Assets: group {} could not be loaded: {}", name, e.what());
    return -1;
  }
}

bool solo_race_without_drones() {
  return (linked_cabinets & ~1u) == 0 && (select_state.no_drones != 0 || game::drone_car_list.count == 0);
}

std::uint8_t explorer_setting() { return game_config != nullptr ? game_config->general.explorer_mode : 0; }

void stop_race_simulation() { game::race_simulation_running = 0; }

bool all_race_cars_stopped() {
  for (const std::size_t c : game::active_race_slots())
    if (std::fabs(game::car_sim_records[c].speedometer) >= stopped_mph) return false;
  return true;
}

std::uint32_t pressed_actions(const game::Runtime& app) { return app.input.actions_pressed.load(); }

void run_pre_race(game::Runtime& app) {
  run_pre_race_frame(app.simulation_mutex, &app.input, pressed_actions(app));
}

void run_start_race() {
  // A race with computer cars starts with its route's time base; the checkpoints extend it.
  auto race_time =
      static_cast<std::int32_t>(game::race_route.time_base[std::min<std::size_t>(race_difficulty(), 7)]);
  if (explorer_race != 0) {
    race_time = explorer_race_time_ms;
  } else if (solo_race_without_drones()) {
    race_time = solo_race_time_ms;
  }
  game::set_countdown_with_carry(race_time);
  if (game_config != nullptr && game_config->neov_gameplay.cabinet1_bug_fix == 1) {
    for (auto& car : game::car_sim_records) load_default_force_elements(car);
  }
  play_sound_call(4100);
  // The computer cars' engines fade in from the start.
  engine_fade_start_ms = static_cast<std::int32_t>(game::millisecond_clock.load());
  game::game_mode = mode_race;
  for (std::size_t c = 0; c < game::race_car_count; ++c) {
    if (car_is_local(c)) game::car_race_records[c].track_distance = car_progress[c].distance;
  }
  if (music_enabled != 0) play_track_music();
}

void run_race(game::Runtime& app) {
  game::update_shifter_gear();
  run_race_frame(app);
  handle_race_buttons(app, pressed_actions(app));
  if (game::time_out_coasting) {
    if (all_race_cars_stopped()) finish_car_race(0, 0, true);
    if (!game::countdown_expired()) {
      game::time_out_coasting = false;
      play_sound_call(0x801C);
    }
  } else if (game::countdown_expired()) {
    game::time_out_coasting = true;
    if (game::race_ended == 0) play_sound_call(0x1C);
  }
}

// Car 0 drives the handling chosen or the enabled car cheat's class, the others the first class;
// outside demo races the enabled effect cheats switch on.
void set_up_race_car_types(game::Runtime& app) {
  std::int32_t car_class = std::clamp<std::int32_t>(select_state.handling, 0, 2);
  if (game::demo_race == 0) {
    const CarCheat cheat = enabled_car_cheat(*app.config);
    if (cheat.found) {
      car_class = cheat.car_class;
      cheat_used = 1;
    }
  }
  {
    game::SimulationLock lock(app.simulation_mutex);
    set_car_type(0, car_class);
    for (std::int16_t c = 1; c < static_cast<std::int16_t>(game::race_car_count); ++c) set_car_type(c, 0);
  }
  if (game::demo_race == 0) apply_enabled_cheats(*app.config);
}

} // namespace

void start_game(game::Runtime& app) {
  // The rest of an earlier session's race state went with the boot's reset list.
  reset_car_models();
  game_config = app.config.get();
  game_assets = &app.asset_store;
  attract_clip_state.assets = &app.asset_store;
  attract_clip_state.variant = static_cast<std::uint8_t>(app.asset_store.neov_variant.load());
  const neov::GameplaySettings& gameplay = app.config->neov_gameplay;
  for (std::size_t t = 0; t < 7; ++t) {
    for (std::size_t copy = 0; copy < 2; ++copy) {
      track_difficulty_options[copy][t] = gameplay.tracks[t].difficulty;
      track_laps_options[copy][t] = gameplay.tracks[t].laps;
    }
  }
  game::metric_units = app.config->general.metric;
  game::text_language = static_cast<std::uint8_t>(app.config->general.language);
  audio_language = static_cast<std::uint8_t>(app.config->general.audio_language);
  transmission_choice_enabled = {1, 1};
  human_cars_present = 1;
  race_ran = 0;
  if (SoundBankManager* banks = SoundBankManager::instance()) {
    try {
      banks->load_all();
    } catch (const std::exception& e) {
      spdlog::error("Sound: the newer game's banks did not load: {}", e.what());
      // The game plays on silent, and the shell says why.
      app.audio.neov_error = e.what();
    }
  }
  send_current_master_volume(app.config->audio);
  game::demo_race_sounds = 1;
  attract_sounds_enabled = 1;
  music_enabled = 1;
  race_over_music = 1;
  first_frame_seen = 0;
  free_game_percentage = gameplay.free_game_ghost != 0 ? 15 : 0;
  try {
    load_recent_times();
  } catch (const std::exception& e) {
    spdlog::error("Records: the recent race times could not be read: {}", e.what());
  }
  link_cabinet.init_link_session();
  link_cabinet.negotiate_cabinet_id(0);
  game::zero_wheel_force();
  reset_sound_manager(app.config->audio);
  init_particle_types();
}

void run_frame(game::Runtime& app) {
  if (first_frame_seen == 0) first_frame_seen = 1;
  link_cabinet.pump_link_queues();
  link_cabinet.activate_link();
  update_driver_analysis();
  update_all_track_distances();
  update_wrong_way();
  keypad_update(pressed_actions(app));
  check_mirror_code();
  update_split_timing();
  update_race_laps();
  link_cabinet.drain_world_event_queue();
  switch (game::game_mode) {
    case mode_attract: run_attract(app); break;
    case mode_track_select:
    case 5:
    case mode_car_select: run_entry_overlay(app); break;
    case mode_link_join: run_link_join(app); break;
    case mode_load_race:
      if (!poll_race_asset_load(app) && game::game_mode == mode_load_race) {
        game::set_countdown(35000);
        stop_music(false);
        explorer_race = solo_race_without_drones() ? explorer_setting() : 0;
        if (set_up_demo_or_fallback_race(app, true)) {
          game::game_mode = mode_pre_race;
          game::pre_race_ready = 0;
        } else {
          leave_race_set_up();
        }
      }
      break;
    case mode_pre_race:
      poll_keypad_login(pressed_actions(app));
      run_pre_race(app);
      break;
    case mode_start_race: run_start_race(); break;
    case mode_race:
      poll_keypad_login(pressed_actions(app));
      run_race(app);
      break;
    case mode_race_over: record_race_result(app); break;
    case mode_results: run_results(app); break;
    default: break;
  }
  update_particles(app.quad_batcher);
  app.quad_batcher.set_hud_shift(race_hud_shift());
  draw_entry_overlay(
      app.quad_batcher,
      overlay_controls(&app.input, static_cast<std::uint8_t>(app.config->neov_gameplay.select_background)));
  draw_attract_clip(app.movie_clip_drawer);
  draw_link_lobby(app.quad_batcher);
  draw_attract_best_times(app.quad_batcher,
                          {app.input.actions_held.load(), pressed_actions(app), app.input.clutch.load()});
  draw_free_game_thresholds_once(app.quad_batcher);
  run_hud_frame(app.quad_batcher);
  update_fog();
  draw_cheat_messages(app.quad_batcher);
  if (game::game_mode == mode_race) draw_split_times(app.quad_batcher);
  draw_race_timer(app.quad_batcher);
  draw_race_info_fade(app.quad_batcher);
  app.quad_batcher.set_hud_shift(0.0f);
  draw_music_icon(app.quad_batcher);
  draw_attract_texts(app.quad_batcher);
  update_sound_manager(app.config->audio);
  game::update_overlay_images();
  run_effect_callbacks();
}

void check_mirror_code() {
  if (game::game_mode != mode_race || keypad_code != mirror_keypad_code) return;
  keypad_code = -1;
  mirror_track = mirror_track != 0 ? 0 : 1;
  mirror_request = 0;
  game::set_screen_mirrored(mirror_track != 0);
}

void run_race_frame(game::Runtime& app) { run_race_frame(app.simulation_mutex, &app.input); }

void run_race_frame(std::mutex& simulation_mutex, const InputManager* input) {
  // The race step runs between two ticks: the grouping and catch-up factors the computer cars
  // read, the crashes, manual resets and restarts write the cars.
  game::SimulationLock lock(simulation_mutex);
  if (game::demo_race == 0 && keypad_code != -1) handle_ghost_keypad_code(keypad_code);
  if (game::demo_race == 0) {
    if (keypad_code != -1) {
      handle_race_keypad_code(static_cast<std::uint32_t>(keypad_code), &simulation_mutex);
      keypad_code = -1;
    }
    if (game::hold_race_timer) game::set_countdown_remaining(held_race_time_ms);
  }
  sync_cars_frame(simulation_mutex, input);
  update_ghosts();
  update_scene_objects(simulation_mutex);
  update_race_order();
  update_race_finish();
  // Every racing slot: a demo race's cars are 1 to 7, with car 0 empty.
  for (const std::size_t c : game::active_race_slots()) {
    update_car_crash(c);
    update_car_objects(c);
    update_car_effect_slots(c);
    if (game::car_race_records[c].restart_request == 1) {
      stop_car_controls(c);
      restart_car(simulation_mutex, 2, c);
      if (c == 0) game::latch_wheel_centre();
    }
  }
  update_car_part_visibility();
  game::check_stuck_cars();
  update_car_sounds();
  update_surface_voices(game::car_race_records[0].resetting == 0);
  update_zone_sounds();
}

void run_pre_race_frame(std::mutex& simulation_mutex, const InputManager* input, std::uint32_t pressed) {
  game::update_shifter_gear();
  sync_cars_frame(simulation_mutex, input);
  if (game::pre_race_ready != 0) {
    advance_start_countdown();
  } else {
    // No transport connects this cabinet to others (the link's messages are built but never sent),
    // so no other cabinet can report itself ready: the ready set is decided at once as every
    // linked cabinet, and the cabinet races alone.
    game::pre_race_ready = 1;
    // The start time is taken afresh on the first frame of the start, never left from a race
    // before.
    link_cabinet.set_state_u32(0, link_state_clock_base, 0);
    arm_active_cheat_list();
    advance_start_countdown();
  }
  update_pre_race_cars();
  handle_race_buttons(pressed);
  // The engine revs on the grid as the countdown runs.
  game::SimulationLock lock(simulation_mutex);
  update_car_sounds();
}

void update_car_sounds() {
  const std::size_t viewed = game::viewed_car < 8 ? game::viewed_car : 0;
  update_impact_sounds(game::car_sim_records[viewed].reset_countdown < 0);
}

void handle_race_buttons(game::Runtime&, std::uint32_t pressed) { handle_race_buttons(pressed); }

void handle_race_buttons(std::uint32_t pressed) {
  if ((pressed & radio_bit) != 0) {
    next_music_cycle();
    return;
  }
  if ((pressed & abort_bit) != 0 && game::game_mode == mode_race &&
      game::car_sim_records[game::viewed_car].reset_countdown == -1 && !game::time_out_coasting &&
      game::race_ended == 0) {
    request_manual_reset(game::viewed_car);
  }
}

bool track_items_shown() {
  return practice_race == 0 && is_player_signed_in() && linked_cabinets == 1 &&
         game::game_mode != mode_attract;
}

std::int32_t race_start_view() {
  if (!is_player_signed_in()) return view_chase;
  // The view the player drove most on this track last time (bits 27 and 28 of its choice word).
  const std::uint32_t stored = (profile_choice_word(game::current_track) >> 27) & 3u;
  return static_cast<std::int32_t>(std::min<std::uint32_t>(stored, 2)) + view_in_car;
}

void set_up_race(game::Runtime& app, bool with_track_files) {
  reset_cheat_flags();
  // A demo race has chosen its own track.
  if (game::demo_race == 0) game::current_track = std::clamp<std::int32_t>(select_state.track, 0, 6);
  practice_race = game::demo_race != 0 ? 0 : select_state.practice;
  build_race_grid();
  explorer_race = solo_race_without_drones() ? explorer_setting() : 0;
  if (!(game::demo_race != 0 && game::demo_race_sounds == 0)) reset_race_state_for_track(game::current_track);
  for (auto& race : game::car_race_records) race.body_node = -1;
  if (with_track_files) set_up_track_progress(app.asset_store, game::current_track);
  set_up_ghosts(game::current_track, &app.asset_store, records_save_folder);
  if (with_track_files) set_up_reference_paths(game::current_track, &app.asset_store);
  scale_free_ghost(
      free_game_ghost_time(game::current_track, (linked_cabinets & ~1u) != 0 ? 1 : 0, race_laps()));
  scale_qualify_ghost();
  seed_car_choices(app.config->neov_gameplay);
  // The track's dynamic objects load next; nothing of the last race's scene may remain.
  reset_scene_runtime();
}

void reset_race(game::Runtime& app, bool with_overlays) {
  reset_particle_system();
  setup_track_items(track_items_shown());
  reset_tyre_smoke();
  game::reset_camera_projection();
  game::reset_steering_model();
  set_up_race_route(explorer_race != 0);
  reset_split_timing();
  reset_finish_order();
  reset_race_hud();
  apply_initial_track_fog();
  game::request_fog_mode(game::fog_mode_track, 0);
  if (with_overlays) {
    prepare_race_labels();
  } else {
    load_race_hud_textures();
  }
  reset_car_records();
  game::reset_player_model_latch();
  reset_drone_routes();
  map_sections_to_route();
  game::time_out_coasting = false;
  crash_restart_delay = 3500;
  reset_crash_effects();
  for (const std::size_t c : game::active_race_slots())
    if (car_is_local(c)) restart_car(app, 0, c);
  create_race_car_objects(app.asset_store);
  for (const std::size_t c : game::active_race_slots()) add_car_shadow(static_cast<std::int32_t>(c));
  reset_view_times();
  set_camera_view(race_start_view());
  for (std::size_t c = 0; c < game::race_car_count; ++c) silence_surface_voices(c);
  start_race_engines();
  game::latch_wheel_centre();
  cheat_used = explorer_race;
  set_up_race_car_types(app);
  game::set_screen_mirrored(mirror_track != 0);
  if (game::game_mode == mode_attract && music_enabled != 0) play_track_music();
}

namespace {

bool set_up_race_logged(game::Runtime& app, bool with_track_files = true) {
  try {
    set_up_race(app, with_track_files);
  } catch (const std::exception& e) {
    spdlog::error("Race: the race could not be set up: {}", e.what());
    return false;
  }
  return true;
}

void clear_track_objects() {
  reset_world_object_pool();
  game::reset_node_pool();
}

// The track's road and computer-car paths, read ahead or from the store; false (logged) when a
// file is refused.
bool read_track_road_data(game::Runtime& app, std::int32_t track) {
  const std::string folder = track_folder(track);
  try {
    if (LoadedAssetFile* road = read_ahead_file(folder + "/roaddat.rom")) {
      read_data_file(app.asset_store, road->name, [&] {
        std::istringstream in = loaded_file_stream(app.asset_store, *road);
        game::read_road_data(in, active_game.load());
      });
    } else {
      game::load_road_data(app.asset_store, folder);
    }
    game::apply_road_section_range();
    if (LoadedAssetFile* paths = read_ahead_file(folder + "/dpath.rom")) {
      read_data_file(app.asset_store, paths->name, [&] {
        std::istringstream in = loaded_file_stream(app.asset_store, *paths);
        game::read_drone_paths(in);
      });
    } else {
      game::load_drone_paths(app.asset_store, folder);
    }
  } catch (const std::exception& e) {
    spdlog::error("Race: {} could not be loaded: {}", folder, e.what());
    return false;
  }
  return true;
}

// The data files a race on the track reads as it is set up: the progress and reference paths'
// files, the road, paths, world and dynamic objects, and each car's dynamic objects.
std::vector<AssetFileRead> race_files_to_read(std::int32_t track) {
  const std::string folder = track_folder(track);
  std::vector<AssetFileRead> files{{progress_file_name(track), progress_file_limit},
                                   {xpath_asset_name(), reference_file_limit},
                                   {folder + "/roaddat.rom", game::road_file_limit},
                                   {folder + "/dpath.rom", game::drone_path_file_size},
                                   {folder + "/worlds.rom", game::world_data_capacity},
                                   {folder + "/dobs.rom", dob_file_limit}};
  for (const std::size_t c : game::active_race_slots()) {
    std::string name = car_color_folder(car_model_of(c), car_colour_of(c)) + "/dobs.rom";
    if (std::none_of(files.begin(), files.end(), [&](const AssetFileRead& f) { return f.name == name; }))
      files.push_back({std::move(name), dob_file_limit});
  }
  return files;
}

// A race's own groups, after the screen groups its request starts with: the car sets, then the
// track's folder and its reflections.
void list_race_groups(std::vector<std::string>& names, std::int32_t track) {
  game::draw_list_registry.set_track_order_enabled(false);
  queue_car_texture_sets(names);
  names.push_back(track_folder(track));
  names.push_back(fmt::format("REFLECT{}", track + 1));
}

// Queues a race's groups, after the screen groups `names` starts with, and the track's and cars'
// files, for a race set up but for its files. Nothing of the last race's world is drawn while
// they load.
std::int32_t queue_race_load(game::Runtime& app, std::vector<std::string> names, std::int32_t track) {
  clear_track_objects();
  game::draw_list_registry.reset();
  list_race_groups(names, track);
  return app.asset_loader.queue_request(std::move(names), 11, race_files_to_read(track));
}

// The rest of a race's set-up once its groups and files are in, in the frame they came in, in the
// one order every race takes: the progress file, the road and paths, the track's progress from
// them with the reference paths measured on it, the groups installed by `install_groups`, the world
// built, the mirror chosen and the race reset. Without files the readers open their own. False
// (logged) when a file is refused.
bool set_up_loaded_race(game::Runtime& app, std::int32_t track, std::vector<LoadedAssetFile>* files,
                        const std::function<void()>& install_groups, std::uint8_t mirror,
                        bool with_overlays) {
  std::optional<ReadAheadFiles> offered;
  if (files != nullptr) offered.emplace(*files);
  const auto logged = [](const auto& step) {
    try {
      step();
    } catch (const std::exception& e) {
      spdlog::error("Race: the race could not be set up: {}", e.what());
      return false;
    }
    return true;
  };
  if (!logged([&] { load_progress_file(app.asset_store, track); })) return false;
  if (!read_track_road_data(app, track)) return false;
  // The branches of the reference paths are measured on this track's locator and lap length, not
  // on the last race's; the start line and the cars' distances are then measured again with the
  // paths.
  set_up_track_progress(track, progress_file);
  if (!logged([&] { set_up_reference_paths(track, &app.asset_store); })) return false;
  set_up_track_progress(track, progress_file);
  install_groups();
  if (!build_track_world(app, track)) return false;
  mirror_track = mirror;
  reset_race(app, with_overlays);
  return true;
}

} // namespace

bool prepare_race_world(game::Runtime& app, bool with_overlays) {
  // A race set up here, not through the background load, lets a link wait's clip go as that load
  // would.
  release_link_wait_textures(app);
  mirror_track = game::demo_race != 0 ? 0 : mirror_request;
  if (!set_up_race_logged(app)) return false;
  return load_track_world(app, game::current_track, with_overlays);
}

bool set_up_demo_or_fallback_race(game::Runtime& app, bool with_overlays) {
  if (!prepare_race_world(app, with_overlays)) return false;
  reset_race(app, with_overlays);
  return true;
}

namespace {

// The background load of a demo race's asset groups, while it runs; main thread.
struct DemoRaceLoad {
  std::int32_t request = 0;
  std::int32_t track = 0;
  // The screen set's groups at the head of the request.
  std::size_t screen_groups = 0;
};
DemoRaceLoad demo_race_load;

const game::BootValues game_modes_boot_values{boot_resets(),   first_frame_seen,         race_ran,
                                              explorer_race,   mirror_request,           music_enabled,
                                              race_over_music, race_asset_request,       pending_attract_step,
                                              attract_step,    start_countdown_count,    screen_asset_set,
                                              hold_hud_assets, track_difficulty_options, track_laps_options,
                                              keypad_code,     race_info_fade_start,     demo_race_load};

bool group_registered(const std::string& name) { return object_loader_registry().paths.count(name) != 0; }

} // namespace

bool queue_demo_race_load(game::Runtime& app) {
  abandon_demo_race_load(app);
  {
    // The race being replaced is not stepped while the next one's groups load.
    const game::SimulationLock lock(app.simulation_mutex);
    stop_race_simulation();
  }
  mirror_track = 0;
  // The track's files come in with the groups: the race takes them in the frame they are in.
  if (!set_up_race_logged(app, false)) return false;
  const std::int32_t track = game::current_track;
  prepare_mode_assets(app, 3);
  std::vector<std::string> names;
  // The high-score screens' groups stay resident once loaded: only those not yet in are read.
  const auto language = static_cast<std::int32_t>(game::text_language.load());
  for (std::string name : {format_language_asset_group("HISCORE", language), std::string("HISCORE")})
    if (!group_registered(name)) names.push_back(std::move(name));
  demo_race_load.track = track;
  demo_race_load.screen_groups = names.size();
  demo_race_load.request = queue_race_load(app, std::move(names), track);
  return true;
}

DemoRaceLoadState poll_demo_race_load(game::Runtime& app) {
  if (demo_race_load.request == 0) return DemoRaceLoadState::failed;
  if (!app.asset_loader.is_request_done(demo_race_load.request)) return DemoRaceLoadState::loading;
  std::unique_ptr<AssetLoadResult> result = app.asset_loader.take_result(demo_race_load.request);
  demo_race_load.request = 0;
  if (!result || result->failed()) {
    spdlog::error("Race: the demo race's assets did not load: {}", result ? result->error : "no result");
    return DemoRaceLoadState::failed;
  }
  std::vector<LoadedAssetFile> files = std::move(result->files);
  const auto install_groups = [&result] {
    // The screen set stays resident, as select_screen_assets leaves it; the race's groups follow it.
    AssetLoadResult screens;
    const std::size_t n = std::min(demo_race_load.screen_groups, result->groups.size());
    for (std::size_t k = 0; k < n; ++k) screens.groups.push_back(std::move(result->groups[k]));
    result->groups.erase(result->groups.begin(), result->groups.begin() + static_cast<std::ptrdiff_t>(n));
    install_loaded_asset_groups(screens);
    mark_resident_asset_groups();
    bind_hud_texture_group(1);
    screen_asset_set = 2;
    install_loaded_asset_groups(*result);
    delete_asset_load_result(std::move(result));
  };
  return set_up_loaded_race(app, demo_race_load.track, &files, install_groups, 0, false)
             ? DemoRaceLoadState::started
             : DemoRaceLoadState::failed;
}

bool demo_race_loading() { return demo_race_load.request != 0; }

void abandon_demo_race_load(game::Runtime& app) {
  if (demo_race_load.request != 0) app.asset_loader.abandon_request(demo_race_load.request);
  demo_race_load.request = 0;
}

void forget_demo_race_load() { demo_race_load = {}; }

bool load_track_road_data(game::Runtime& app, std::int32_t track) {
  clear_track_objects();
  if (!read_track_road_data(app, track)) return false;
  if (game::demo_race == 0) play_sound_call(4111);
  game::draw_list_registry.reset();
  // Without start poses of its own the track starts where the computer cars' path starts: the
  // start line follows the paths just read.
  set_up_track_progress(track, progress_file);
  return true;
}

bool build_track_world(game::Runtime& app, std::int32_t track) {
  const std::string folder = track_folder(track);
  try {
    game::draw_list_registry.set_track_order_enabled(true);
    load_worlds_neov(app.asset_store, track, folder);
    prepare_race_models();
    create_ghost_cars();
    load_world_dobs(app.asset_store, folder);
    setup_track_collision();
    game::draw_list_registry.order_along_track();
  } catch (const std::exception& e) {
    spdlog::error("Race: the world of {} could not be built: {}", folder, e.what());
    return false;
  }
  app.input.reset_gear();
  return true;
}

bool load_track_world(game::Runtime& app, std::int32_t track, bool with_overlays) {
  prepare_mode_assets(app, game::demo_race != 0 ? 3 : 4);
  if (!load_track_road_data(app, track)) return false;
  if (!select_screen_assets(with_overlays ? 3 : 2)) return false;
  if (!load_car_texture_sets()) spdlog::warn("Race: a car set did not load");
  if (load_group(track_folder(track)) < 0) return false;
  if (load_group(fmt::format("REFLECT{}", track + 1)) < 0) return false;
  return build_track_world(app, track);
}

void load_race_assets(game::Runtime& app) {
  game::set_countdown(35000);
  stop_music(false);
  // The track's files come in with the groups: the race takes them in the frame they are in.
  try {
    set_up_race(app, false);
  } catch (const std::exception& e) {
    spdlog::error("Race: the race could not be set up: {}", e.what());
    leave_race_set_up();
    return;
  }
  screen_asset_set = 0;
  play_sound_call(4111);
  screen_asset_set = 3;
  race_asset_request = queue_race_load(app, {"HUD"}, game::current_track);
}

void start_race_from_select(game::Runtime& app, std::unique_ptr<AssetLoadResult> result) {
  std::vector<LoadedAssetFile> files;
  if (result) files = std::move(result->files);
  const auto install_groups = [&] {
    if (result) install_loaded_asset_groups(*result);
    delete_asset_load_result(std::move(result));
    begin_race_load(app, false);
  };
  const std::uint8_t mirror = game::demo_race != 0 ? 0 : mirror_request;
  if (!set_up_loaded_race(app, game::current_track, result ? &files : nullptr, install_groups, mirror,
                          true)) {
    leave_race_set_up();
    return;
  }
  game::game_mode = mode_pre_race;
  game::pre_race_ready = 0;
}

void leave_race() {
  if (race_ran == 0) return;
  hold_hud_assets = 0;
  clear_car_effects();
  for (std::size_t c = 0; c < game::race_car_count; ++c) {
    hide_car_effect_objects(c);
    game::CarEffectSlot& shadow = game::car_race_records[c].effect_slot[car_shadow_slot];
    if (shadow.callback != nullptr) shadow.callback(shadow, 0);
  }
  stop_player_engine();
  stop_all_opponent_engines();
  reset_impact_sounds();
  silence_surface_voices(game::viewed_car);
  stop_zone_ambience();
  mirror_track = 0;
  game::set_screen_mirrored(false);
  clear_new_record_flags();
  explorer_race = 0;
  race_ran = 0;
}

void abort_demo_race(game::Runtime&) {
  for (std::size_t c = 0; c < game::race_car_count; ++c) stop_car_controls(c);
  stop_race_simulation();
  game::reset_wheel_force_state();
  game::zero_wheel_force();
  if (game::demo_race_sounds != 0) {
    stop_car_sounds();
    play_sound_call(-1);
  }
  hold_hud_assets = 0;
  clear_car_effects();
  for (std::size_t c = 0; c < game::race_car_count; ++c) hide_car_effect_objects(c);
  game::reset_camera_projection();
  std::int32_t previous = 0;
  game::change_lamps(previous, ~game::lamp_start);
  link_cabinet.reset_link_session();
}

void leave_race_set_up() {
  race_asset_request = 0;
  // A loading screen left running would keep the next race's load from starting.
  game::clear_loading_screen_timer();
  stop_race_simulation();
  for (std::size_t c = 0; c < game::race_car_count; ++c) game::car_sim_records[c].driving = 0;
  race_ran = 1;
  leave_race();
  game::game_mode = mode_attract;
  game::set_countdown(99000);
}

void enter_track_select(game::Runtime& app) {
  begin_track_select();
  // The select screens are heard at the game's level, not the attract's.
  send_master_volume(app.config->audio, -1);
  reset_driver_hints();
  reset_race_state_for_track(-1);
  stop_music(false);
  play_sound_call(4111);
  game::current_track = -1;
  game::game_mode = mode_track_select;
  game::set_countdown(31000);
  clear_link_track_statistics();
  select_state.track = -1;
  select_state.track_chosen = 0;
  select_state.transmission_chosen = 0;
  shown_car = -1;
  shown_transmission = -1;
  mirror_request = 0;
  mirror_track = 0;
  explorer_race = 0;
  camera_view = view_chase;
  game::reset_camera_path_keys();
  select_wheel.choice_count = 0;
  std::int32_t previous = 0;
  game::change_lamps(previous, ~(game::lamp_view_1 | game::lamp_view_2 | game::lamp_view_3 |
                                 game::lamp_fourth_button | std::numeric_limits<std::int32_t>::min()));
  prepare_mode_assets(app, 2);
  clear_car_objects();
  play_sound_call(62);
  set_sign_in_sound(true);
  if (music_enabled != 0) play_music(1, false);
}

void advance_start_countdown() {
  std::int32_t previous = 0;
  game::change_lamps(previous, ~(game::lamp_view_1 | game::lamp_view_2 | game::lamp_view_3));
  if (camera_view == 1) game::change_lamps(previous, game::lamp_view_1);
  if (camera_view == 2) game::change_lamps(previous, game::lamp_view_2);
  if (camera_view == 3) game::change_lamps(previous, game::lamp_view_3);
  // The start time is the race master's: this cabinet's own 4 s ahead when it leads.
  link_cabinet.sync_race_start();
  const std::int32_t count = link_cabinet.start_seconds;
  if (count > 3) return;
  if (count >= 1) {
    start_countdown_count = count;
    game::start_count = count;
    game::update_start_countdown(true);
    return;
  }
  start_countdown_count = 0;
  game::start_count = 0;
  game::update_start_countdown(false);
  game::game_mode = mode_start_race;
}

void update_pre_race_cars() {
  for (std::size_t c = 0; c < game::race_car_count; ++c) {
    if (game::car_race_records[c].snapshot_received != 1) continue;
    if (game::car_model_applied[c] == 0) {
      apply_car_model(c);
      game::car_model_applied[c] = 1;
    }
    update_car_objects(c);
    update_car_effect_slots(c);
  }
  update_car_part_visibility();
}

std::string format_language_asset_group(std::string_view name, std::int32_t language) {
  return fmt::format("{}/LANG{:d}", name, language + 1);
}

std::int32_t load_asset_set(std::string_view name) {
  if (name == "HISCORE" || name == "SELECT") {
    const std::int32_t language = static_cast<std::int32_t>(game::text_language.load());
    if (load_group(format_language_asset_group(name, language)) < 0) return -1;
  }
  const std::int32_t loaded = load_group(name);
  // The texts drawn as pictures (japanese) find theirs among the groups now loaded: the select
  // screens' own, or those of the attract and race screens.
  if (loaded >= 0) bind_hud_texture_group(name == "SELECT" ? 2 : 1);
  return loaded;
}

bool select_screen_assets(std::int32_t set) {
  if (set == screen_asset_set) return true;
  if (set == 2) {
    // The high-score set stays in once read: taken again, it is not read again.
    const auto language = static_cast<std::int32_t>(game::text_language.load());
    if (group_registered(format_language_asset_group("HISCORE", language)) && group_registered("HISCORE")) {
      bind_hud_texture_group(1);
      screen_asset_set = 2;
      return true;
    }
  }
  const bool loaded = load_asset_set(set == 3 ? "HUD" : "HISCORE") >= 0;
  mark_resident_asset_groups();
  if (!loaded) {
    spdlog::warn("Race: screen asset set {} did not load", set);
    return false;
  }
  screen_asset_set = static_cast<std::uint8_t>(set);
  return true;
}

void prepare_mode_assets(game::Runtime& app, std::int32_t phase) {
  // The particle textures may go with the groups unloaded here.
  if (phase != 1 && phase != 4) mark_particles_unloaded();
  switch (phase) {
    case 0:
      // Only the boot asks for this phase, right after its render reset: the loaders go, the
      // fresh render state (the boot's clear colour and view) stays.
      clear_object_loaders(app);
      object_loader_registry().object_handler_table.clear();
      // Without the static set the game has nothing to write with: a file of it that is missing is
      // noted for the shell's "Game Data Missing", which takes the game back at the next frame,
      // and nothing more is read from the set here (the fonts would open its file again).
      if (load_group("STATIC") < 0) {
        spdlog::warn("Assets: the STATIC group did not load");
        screen_asset_set = 0;
        break;
      }
      // The attract's screens draw from the high-score set from its first step on (the join
      // banner, the track tables): it stays in from the boot, and no step reads it in a frame.
      if (load_asset_set("HISCORE") < 0) spdlog::warn("Assets: the HISCORE group did not load");
      mark_resident_asset_groups();
      screen_asset_set = 0;
      // The attract mode writes its texts with the static set's fonts.
      app.quad_batcher.load_bitmap_fonts();
      break;
    case 1: screen_asset_set = 3; break;
    case 2:
      drop_attract_clip();
      unload_scene_asset_groups(app, nullptr, 0);
      if (load_asset_set("SELECT") < 0) spdlog::warn("Assets: the SELECT group did not load");
      mark_resident_asset_groups();
      screen_asset_set = 0;
      init_front_end(&app.quad_batcher, &app.texture_manager);
      break;
    case 4: screen_asset_set = 0; break;
    case 6:
      // The linked wait's own screen group would go here; the wait shows its clip over the
      // select screens' groups, which stay.
      break;
    default:
      drop_attract_clip();
      unload_scene_asset_groups(app, nullptr, 0);
      screen_asset_set = 0;
      break;
  }
}

} // namespace tvl::neov
