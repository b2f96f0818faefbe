// The newer game's attract steps.
#include "neov/attract_steps.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "game/runtime.hpp"
#include "audio/neov/music_control.hpp"
#include "audio/neov/sound_voice.hpp"
#include "core/config.hpp"
#include "game/cabinet_lamps.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/live_settings.hpp"
#include "game/race_state.hpp"
#include "game/steering_model.hpp"
#include "game/scene_lighting.hpp"
#include "neov/action_bits.hpp"
#include "neov/attract_clips.hpp"
#include "neov/attract_texts.hpp"
#include "neov/demo_race.hpp"
#include "neov/driver_analysis.hpp"
#include "neov/entry_phases.hpp"
#include "neov/front_end.hpp"
#include "neov/game_modes.hpp"
#include "neov/link_slots.hpp"
#include "neov/players_file.hpp"
#include "neov/record_globals.hpp"
#include "neov/select_requests.hpp"

#include <algorithm>

namespace tvl::neov {

const std::array<std::int16_t, attract_step_count> attract_step_seconds{
    16, 16, 16, 10, 20, 8,  4, 4,  4, 4,  10, 10, 10, 50, 99, 99,  10, 50,  10, 50,
    0,  50, 0,  50, 0,  50, 0, 50, 0, 50, 0,  50, 0,  50, 99, 999, 15, 999, 4,  99};

const std::array<std::uint8_t, 54> attract_sequence_a{34, 14, 13, 16, 12, 29, 16, 17, 15, 3,  4,  21, 16, 12,
                                                      31, 16, 19, 34, 14, 13, 16, 12, 29, 16, 23, 15, 3,  21,
                                                      16, 12, 31, 4,  14, 13, 16, 12, 25, 16, 29, 15, 3,  4,
                                                      21, 16, 12, 27, 16, 31, 4,  5,  6,  7,  8,  9};

const std::array<std::uint8_t, 62> attract_sequence_b{
    34, 14, 13, 39, 16, 12, 29, 16, 39, 17, 15, 3,  4,  21, 16, 12, 39, 31, 16, 19, 34,
    14, 13, 16, 12, 39, 29, 16, 23, 15, 3,  21, 16, 12, 39, 31, 4,  14, 13, 16, 12, 39,
    25, 16, 29, 15, 3,  4,  39, 21, 16, 12, 27, 16, 31, 4,  5,  6,  7,  8,  9,  38};

AttractState attract_state{};
const game::BootValues attract_steps_boot_values{boot_resets(), attract_state};

namespace {

// Keypad digits 1..9, 0, star and hash.
constexpr std::uint32_t keypad_bits = 0xFFFu << 19;
constexpr std::int32_t radio_jump_ms = 5000;
// Where a long radio press jumps: just before the information block at each sequence's end.
constexpr std::int16_t information_block_position_a = 48;
constexpr std::int16_t information_block_position_b = 55;
constexpr std::array<std::uint8_t, 7> track_screen_steps{17, 19, 23, 25, 27, 29, 31};
// How soon the join step ends once nobody waits to be joined.
constexpr std::int32_t idle_step_end_ms = 500;
// A played clip ends its step on the next frame.
constexpr std::uint32_t clip_end_ms = 2;
// The songs of the opening and closing clips.
constexpr std::int32_t opening_song = 28;
constexpr std::int32_t closing_song = 29;

std::int32_t track_of_screen(std::uint8_t step) {
  return static_cast<std::int32_t>(std::find(track_screen_steps.begin(), track_screen_steps.end(), step) -
                                   track_screen_steps.begin());
}

void start_step_countdown(std::uint8_t step) {
  game::set_countdown(static_cast<std::uint32_t>(attract_step_seconds[std::min<std::size_t>(step, 39)]) *
                      1000u);
}

// The clips and the join screen stand alone, over no demo race.
bool shows_own_screen(std::uint8_t step) { return is_attract_clip_step(step) || step == idle_attract_step; }

} // namespace

void reset_attract() {
  pending_attract_step = 0;
  attract_step = 14;
  game::set_countdown(8000);
  attract_state = {};
  game::demo_race = 0;
  demo_race_state.failed = 0;
  forget_demo_race_load();
  forget_demo_step_entry();
  drop_attract_clip();
  attract_clip_state.interlude_turn = 0;
}

std::uint8_t next_attract_step(bool movies) {
  const std::size_t length = movies ? attract_sequence_b.size() : attract_sequence_a.size();
  attract_state.position =
      static_cast<std::int16_t>((attract_state.position + 1) % static_cast<std::int16_t>(length));
  const auto at = static_cast<std::size_t>(attract_state.position);
  return movies ? attract_sequence_b[at] : attract_sequence_a[at];
}

bool is_track_screen_step(std::uint8_t step) {
  return std::find(track_screen_steps.begin(), track_screen_steps.end(), step) != track_screen_steps.end();
}

bool is_demo_race_step(std::uint8_t step) { return step == 13 || step == 21 || step == 33; }

bool step_runs_demo_race(std::uint8_t step) {
  return is_demo_race_step(step) || step == version_attract_step || is_track_screen_step(step);
}

std::uint8_t next_track_screen_step(std::uint8_t step, bool movies) {
  const auto* at = std::find(track_screen_steps.begin(), track_screen_steps.end(), step);
  if (at == track_screen_steps.end()) return track_screen_steps[0];
  if (at + 1 == track_screen_steps.end()) return next_attract_step(movies);
  return *(at + 1);
}

bool attract_step_available(std::uint8_t step) {
  if (step == free_game_attract_step && free_game_percentage == 0) return false;
  if (is_attract_clip_step(step) && !attract_step_clip_available(step, game::text_language.load()))
    return false;
  const auto* at = std::find(track_screen_steps.begin(), track_screen_steps.end(), step);
  if (at != track_screen_steps.end()) {
    attract_state.shown_track = static_cast<std::int32_t>(at - track_screen_steps.begin());
    shown_table_track = attract_state.shown_track;
    shown_table_column = 0;
  }
  return true;
}

void enter_attract_step(game::Runtime* app, std::uint8_t step, bool entering) {
  std::int32_t previous = 0;
  game::change_lamps(previous, ~0x3E0);
  // The screens of a step are drawn by the front end from the step shown; a demo race step that
  // is left ends its race, a clip step that is left drops its clip.
  if (!entering && is_demo_race_step(step)) {
    if (app != nullptr) run_demo_race(*app, false, false, 0);
    game::demo_race = 0;
  }
  attract_state.demo_started = 0;
  // A demo race that could not be set up is given up for its step only: the next step's demo
  // races on another track.
  demo_race_state.failed = 0;
  if (entering) game::request_fog_mode(game::fog_mode_none, 0);
  // A screen that stands alone comes after the scene's groups have gone, and the render state with
  // them, as the older game's screens and the track select do: the last race's scene, left
  // standing, would show beside the screen's 4:3 area on a wide window, and the boot's grey where
  // no race ran yet.
  if (entering && app != nullptr && shows_own_screen(step)) prepare_mode_assets(*app, 5);
  if (is_attract_clip_step(step)) {
    if (entering) {
      show_attract_clip(app != nullptr ? &app->texture_manager : nullptr, step, game::text_language.load());
      if (app != nullptr && attract_sounds_enabled != 0) {
        if (step == 14) play_music(opening_song, false);
        if (step == 34) play_music(closing_song, false);
      }
    } else {
      drop_attract_clip();
    }
  }
  if (app != nullptr && step == version_attract_step) run_version_step(*app, entering);
  if (app != nullptr && is_track_screen_step(step))
    run_demo_track_step(*app, entering, track_of_screen(step));
  if (step == idle_attract_step && entering && app != nullptr) select_screen_assets(2);
  attract_state.shown_step = entering ? step : no_attract_step;
}

bool attract_movies_on(bool setting) { return setting && attract_clip_state.variant != brightline_variant; }

bool start_pressed(bool accelerator_edge, std::uint32_t pressed) {
  return accelerator_edge || (pressed & abort_bit) != 0;
}

void run_attract_steps(game::Runtime* app, std::uint32_t held, std::uint32_t pressed, bool movies,
                       bool idle) {
  if (pending_attract_step != 0) {
    attract_step = pending_attract_step;
    pending_attract_step = 0;
  }
  if ((pressed & radio_bit) != 0) attract_state.radio_pressed_at = game::now_ms();
  if ((held & radio_bit) != 0) {
    attract_state.radio_held = 1;
    game::set_countdown(1000);
  } else if (attract_state.radio_held != 0) {
    attract_state.radio_held = 0;
    game::set_countdown(0);
    if (game::now_ms() - attract_state.radio_pressed_at > radio_jump_ms)
      attract_state.position = movies ? information_block_position_b : information_block_position_a;
  }
  if (game::countdown_expired() || attract_step == 2) {
    attract_step = idle ? idle_attract_step : next_attract_step(movies);
    start_step_countdown(attract_step);
  }
  if (attract_step == idle_attract_step) {
    // The join step lasts while the other cabinet waits, and ends soon after it stops waiting.
    if (!idle && game::countdown_remaining() > idle_step_end_ms) game::set_countdown(idle_step_end_ms);
  } else {
    if ((pressed & keypad_bits) != 0) game::restart_countdown();
    if ((pressed & view1_bit) != 0) {
      attract_step = 11;
      game::set_countdown(10000);
    } else if ((pressed & abort_bit) != 0 && free_game_percentage != 0) {
      attract_step = free_game_attract_step;
      game::set_countdown(10000);
    } else if ((pressed & (view2_bit | view3_bit)) != 0 && !is_track_screen_step(attract_step)) {
      attract_step = next_track_screen_step(attract_step, movies);
      start_step_countdown(attract_step);
    }
  }
  if (attract_state.shown_step != attract_step) {
    if (attract_state.shown_step != no_attract_step) enter_attract_step(app, attract_state.shown_step, false);
    // A step that cannot show (its clip missing from this data set) gives way to the next; the
    // sequence always holds steps that can.
    for (std::size_t k = 0; k < attract_sequence_b.size() && !attract_step_available(attract_step); ++k) {
      attract_step = next_attract_step(movies);
      start_step_countdown(attract_step);
    }
    enter_attract_step(app, attract_step, true);
    if (app != nullptr) set_attract_music(app->config->audio, true);
  }
}

void run_attract_step_frame(game::Runtime* app, bool idle) {
  const std::uint8_t step = attract_step;
  if (is_attract_clip_step(step)) {
    const bool finished = advance_attract_clip();
    if ((step == 14 || step == 15 || step == 34 || step == 39) && finished && !idle)
      game::set_countdown(clip_end_ms);
    if (step >= 16 && step <= 32 && attract_clip_state.free_game_notice != 0)
      free_game_thresholds_requested = 1;
    return;
  }
  if (step <= 2 || (step >= 35 && step <= 37) || step >= 40) return;
  // Any next track: the demo races go round the tracks in turn.
  if (app != nullptr) run_demo_race(*app, true, true, next_demo_track);
  finish_demo_step_entry();
}

void run_attract(game::Runtime& app) {
  game::apply_wheel_spring(0, 5, 11, 20);
  walk_profiles_for_link();
  // The link's number negotiation gives this cabinet its id about 1.5 s after the game starts;
  // until then the attract mode, its start included, stands still.
  if (!link_cabinet.cabinet_number_negotiated()) return;
  const bool idle = linked_cabinet_joinable();
  const std::uint32_t held = app.input.actions_held.load();
  const std::uint32_t pressed = app.input.actions_pressed.load();
  run_attract_steps(&app, held, pressed, attract_movies_on(app.config->neov_gameplay.te_attract_movies != 0),
                    idle);
  const FrontEndInput in = read_front_end_input();
  if (take_player_start_request() || start_pressed(in.accelerator, in.pressed)) {
    set_attract_music(app.config->audio, false);
    refresh_profile_activity_time();
    if (attract_state.shown_step != no_attract_step)
      enter_attract_step(&app, attract_state.shown_step, false);
    // A demo race still loading is not wanted any more.
    abandon_demo_race_load(app);
    game::demo_race = 0;
    attract_state.demo_started = 0;
    attract_state.shown_step = no_attract_step;
    game::viewed_car = 0;
    enter_track_select(app);
    // The remembered player of the settings is offered again, the game starting as a guest; a
    // player remembered only from the last race is offered while its activity timer runs.
    find_remembered_profile();
    return;
  }
  run_attract_step_frame(&app, idle);
}

} // namespace tvl::neov
