// The older game's attract sequence.
#include "cgm/attract_sequence.hpp"

#include "cgm/game_boot.hpp"
#include "game/boot_reset.hpp"
#include "game/runtime.hpp"
#include "cgm/attract_music.hpp"
#include "cgm/attract_screens.hpp"
#include "cgm/best_times_file.hpp"
#include "cgm/car_select.hpp"
#include "cgm/car_sounds.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/link_layer.hpp"
#include "cgm/loading_screen.hpp"
#include "cgm/name_entry.hpp"
#include "cgm/positional_sound.hpp"
#include "cgm/race_setup.hpp"
#include "cgm/race_state.hpp"
#include "cgm/simulation_tick.hpp"
#include "cgm/sound_calls.hpp"
#include "core/game_action.hpp"
#include "game/cabinet_lamps.hpp"
#include "game/digit_font.hpp"
#include "game/game_clock.hpp"
#include "game/race_route.hpp"
#include "game/race_state.hpp"
#include "game/random_numbers.hpp"
#include "game/scene_lighting.hpp"
#include "game/steering_model.hpp"
#include "game/tick_inputs.hpp"

namespace tvl::cgm {

using enum AttractScreen;
using AttractWork::idle, AttractWork::entering_name, AttractWork::racing, AttractWork::playing,
    AttractWork::playing_looped;

// Rows are addressed by index: the step constants, rare_successor_mask, with_hud and the limit in
// run_step_work all name positions here, so inserting or moving a row means changing them too.
// Rows 1 to 27 form the repeating cycle. Row 0 is reached through the name entry, and rows 29 and
// 30 are set directly by run_attract.
const std::array<AttractStepDesc, attract_step_count> attract_steps = {{
    {20, name_entry, 0, entering_name},
    {20, best_times, 0, racing},
    {10, slideshow, 1, playing},
    {20, best_times, 1, racing},
    {20, slideshow, 5, playing},
    {20, best_times, 2, racing},
    {10, title, 6, idle},
    {5, title, 7, idle},
    {10, slideshow, 1, playing},
    {8, version_line, 0, racing},
    {6, slideshow, 2, playing_looped},
    {20, best_times, 3, racing},
    {8, title, 12, idle},
    {20, best_times, 4, racing},
    {20, slideshow, 5, playing},
    {20, best_times, 5, racing},
    {8, title, 16, idle},
    {3, title, 17, idle},
    {10, slideshow, 1, playing},
    {20, best_times, 6, racing},
    {10, slideshow, 4, playing},
    {35, demo_race_with_hud, 0, racing},
    {8, title, 22, idle},
    {20, slideshow, 5, playing},
    {18, version, 0, racing},
    {6, slideshow, 3, playing_looped},
    {35, demo_race_with_hud, 0, racing},
    {8, title, 27, idle},
    {999, none, 0, idle},
    {999, loading, 0, idle},
    {15, join, 0, idle},
}};

// The step whose screen is up, -1 for none. attract_step is the step wanted; run_attract switches
// screens when the two differ.
std::int32_t shown_attract_step = -1;
// Counts wraps of the cycle. Starting at 4 makes the first wrap give 5, a multiple of five, so the
// first full pass includes the rare steps.
std::uint8_t attract_cycle = 4;
std::uint32_t radio_pressed_at = 0;
// Set from the moment a race is queued, so it is 1 during loading as well as while the race runs.
std::uint8_t demo_race_running = 0;
// Time in ms of leaving the name entry; 0 means no sound is due.
std::int64_t name_entry_left_at = 0;
const game::BootValues attract_sequence_boot_values{boot_resets(),      attract_cycle,    demo_race_running,
                                                    name_entry_left_at, radio_pressed_at, shown_attract_step};

namespace {

// Steps 5, 6, 15, 16 and 21: their successors show only in every fifth cycle.
constexpr std::uint32_t rare_successor_mask = 0x218060;
constexpr std::int32_t step_slideshow_4 = 20;
constexpr std::int32_t step_loading = 29;
constexpr std::int32_t step_join = 30;

// Last frame's state of the radio button, kept so that its release can be noticed.
bool radio_was_held = false;
// A demo race that could not be loaded is not tried again every frame of its step.
bool demo_race_failed = false;
// The step whose screen waits for its groups (its demo race's or its own), -1 none.
std::int32_t screen_awaiting_groups = -1;
const game::BootValues attract_steps_boot_values{boot_resets(), radio_was_held, demo_race_failed,
                                                 screen_awaiting_groups};

// With demo_race_failed set, run_demo_race returns false at once until switch_attract_screen
// clears the flag for the next step.
void fail_demo_race() {
  demo_race_running = 0;
  game::demo_race = 0;
  demo_race_failed = true;
}

void set_step_countdown(std::int32_t step) {
  game::set_countdown(1000u * attract_steps[static_cast<std::size_t>(step)].seconds);
}

// These are the demo_race_with_hud rows of attract_steps. The answer also decides whether ending
// the race moves on to the next attract song.
bool with_hud(std::int32_t step) { return step == 21 || step == 26; }

void run_step_work(game::Runtime& app, std::int32_t step) {
  // Keeps -1 away from the table index. Step 0 is left out because run_attract drives the name
  // entry's race itself, on the current track.
  if (step < 1 || step > 26) return;
  const AttractStepDesc& s = attract_steps[static_cast<std::size_t>(step)];
  switch (s.work) {
    case racing: run_demo_race(app, true, false, -1); break;
    case playing: start_slideshow(s.argument, false, false); break;
    case playing_looped: start_slideshow(s.argument, false, true); break;
    default: break;
  }
}

// With enter set this can run twice for one step: first from switch_attract_screen, then from
// open_awaited_screen once the groups have settled.
void show_step_screen(game::Runtime& app, std::int32_t step, bool enter) {
  const AttractStepDesc& s = attract_steps[static_cast<std::size_t>(step)];
  switch (s.screen) {
    case name_entry: show_name_entry_screen(app, enter); break;
    case best_times: show_best_times_screen(app, s.argument, enter); break;
    case AttractScreen::slideshow: show_slideshow_screen(app, enter, s.argument); break;
    case title: show_title_screen(app, step, enter); break;
    case version_line: show_version_line_screen(app, enter); break;
    case demo_race_with_hud:
      // On the first call the race is normally still loading, so the prompt is held back. The
      // second call finds the race running, or marked as failed, and adds the prompt either way.
      if (enter) {
        run_demo_race(app, true, true, -1);
        if (!demo_race_loading()) show_press_start_screen(nullptr, 0, true);
      }
      break;
    case version: show_version_screen(app, enter); break;
    case loading: show_loading_screen(app, enter, false); break;
    case join: show_join_screen(app, enter); break;
    case none: break;
  }
}

bool screen_groups_pending() { return demo_race_loading() || screen_groups_loading(); }

// A screen opens in the frame its groups are in (or their load failed, as the screen would have
// seen it): one that stands over a demo race with the race, another with its own asset groups.
void open_awaited_screen(game::Runtime& app) {
  // Polled before the test below, so groups that finish in this frame open their screen in this
  // frame.
  poll_screen_groups(app);
  if (screen_awaiting_groups < 0 || screen_groups_pending()) return;
  // The wait is cleared before the screen is shown, so the second showing happens once. A step
  // that is no longer the shown one is dropped.
  const std::int32_t step = screen_awaiting_groups;
  screen_awaiting_groups = -1;
  if (step == shown_attract_step) show_step_screen(app, step, true);
}

NameEntryInput name_entry_input(const game::Runtime& app) {
  NameEntryInput in;
  in.choice_of_13 = game::wheel_choice(13, 1);
  in.choice_of_2 = game::wheel_choice(2, 1);
  // The simulation tick filters the position; the frame only reads it.
  in.steering = game::steering_position.load();
  in.accelerator_pressed = game::accelerator_pressed();
  in.abort_pressed = (app.input.actions_pressed.load() & action_bit(GameAction::abort)) != 0;
  in.countdown_expired = game::countdown_expired();
  in.clock = game::now_ms<std::uint32_t>();
  return in;
}

} // namespace

// Restarts at step 20 with 8 seconds instead of that row's 10; the table's time applies only when
// run_attract advances. The race and group loads are forgotten too, so no earlier load can open a
// screen after the reset.
void reset_attract() {
  hide_attract_screens();
  attract_step = 20;
  game::set_countdown(8000);
  shown_attract_step = -1;
  name_entry_active = 0;
  game::set_accelerator_armed(true);
  game::demo_race = 0;
  demo_race_running = 0;
  attract_cycle = 4;
  radio_was_held = false;
  screen_awaiting_groups = -1;
  forget_demo_race_load();
  forget_screen_groups();
  forget_kept_race_world();
}

// Walks forward until a step may be shown. The remainder is taken before any wrap, so a raised
// counter counts from the next call on. From step 5 with cycle 4, bits 5 and 6 of the mask skip
// steps 6 and 7 and the result is 8; with cycle 5 the result is 6. From step 27 the counter goes
// up and the result is 1.
std::int32_t next_attract_step(std::int32_t step, std::uint8_t& cycle, float (*draw)(float)) {
  std::int32_t e = step;
  const std::uint8_t r = static_cast<std::uint8_t>(cycle % 5);
  for (;;) {
    std::int32_t candidate = 0;
    if (e > 26) {
      ++cycle;
      candidate = 1;
    } else {
      candidate = e + 1;
      // The check for e >= 0 must come before the shift, since step can be -1 and a negative shift
      // count is undefined.
      if (r != 0 && e <= 21 && e >= 0 && (rare_successor_mask >> e & 1u) != 0) {
        e = e + 1;
        continue;
      }
    }
    // A draw above 900000 passes over step 20, and the next turn of the loop returns 21.
    if (candidate == step_slideshow_4 &&
        draw(static_cast<float>(static_cast<std::uint32_t>(game::millisecond_clock.load()))) > 900000.0f) {
      e = step_slideshow_4;
      continue;
    }
    return candidate;
  }
}

void run_attract(game::Runtime& app) {
  update_attract_wheel_force();
  // The link layer's number negotiation picks this cabinet's number about 1250 ms after the boot.
  if (cabinet_numbers.candidate == no_cabinet) return;
  const std::uint32_t t = game::now_ms<std::uint32_t>();
  // The subtraction is done in 32 unsigned bits, so the elapsed time stays right when the
  // millisecond clock wraps. Setting race_end_sound_at here starts the 23 second wait of the next
  // block.
  if (name_entry_left_at != 0 && t - static_cast<std::uint32_t>(name_entry_left_at) > 3000) {
    play_sound_call(0x8043);
    play_sound_call(0x805C);
    name_entry_left_at = 0;
    race_end_sound_at = t;
  }
  if (race_end_sound_at != 0 && t - static_cast<std::uint32_t>(race_end_sound_at) >= 23001 &&
      attract_music_on == 1) {
    play_sound_call(game::demo_race != 0 ? 0x805D : 0x8000);
    race_end_sound_at = 0;
    play_sound_call(0x8001);
    play_song(static_cast<std::uint16_t>(attract_song + 8));
  }
  // While a name is entered this branch replaces the rest of the frame: the radio button, the step
  // countdown and the start check are not reached, so an accelerator press goes to the entry and
  // does not start a game.
  if (name_entry_active == 1) {
    if (attract_step == -1) {
      attract_step = 0;
      game::set_countdown(20000);
      if (shown_attract_step >= 0) switch_attract_screen(app, shown_attract_step, false);
      switch_attract_screen(app, 0, true);
    }
    // The entry takes its input once its screen is up over the demo race.
    if (screen_awaiting_groups != 0) name_entry_step(app.save_data_folder, name_entry_input(app));
    run_demo_race(app, true, false, static_cast<std::int16_t>(game::current_track));
    open_awaited_screen(app);
    return;
  }
  const std::uint32_t pressed = app.input.actions_pressed.load();
  const bool radio_held = (app.input.actions_active.load() & action_bit(GameAction::radio)) != 0;
  if ((pressed & action_bit(GameAction::radio)) != 0) radio_pressed_at = t;
  // Holding the button renews the countdown every frame and so keeps the step up. Release sets it
  // to zero to move on. After a hold of at least 2001 ms the position becomes step 5 of cycle 0,
  // whose successor is the rare step 6.
  if (radio_held) {
    game::set_countdown(1000);
  } else if (radio_was_held) {
    game::set_countdown(0);
    if (t - radio_pressed_at >= 2001) {
      attract_step = 5;
      attract_cycle = 0;
    }
  }
  radio_was_held = radio_held;

  // A step of 0 or -1 outside the name entry is left at once. A linked cabinet choosing a car cuts
  // the current step short, except when the join screen is already up.
  if (attract_step <= 0 || game::countdown_expired() ||
      (attract_step != step_join && linked_cabinet_joining())) {
    update_join_available();
    std::int32_t next = 0;
    if (join_available != 0) {
      next = step_join;
    } else {
      next = next_attract_step(attract_step, attract_cycle, game::random_float);
    }
    attract_step = static_cast<std::int16_t>(next);
    set_step_countdown(next);
  }
  // The join screen's countdown follows the linked cabinet with the most time left in car
  // selection. When none is found, largest stays -1 and the step's own 15 seconds keep running.
  if (attract_step == step_join && game::game_mode == attract) {
    std::int32_t largest = -1;
    for (std::size_t k = 0; k < 8; ++k) {
      const CabinetStatus& c = cabinet_table[k];
      if (c.time_to_live > 0 && c.record.game_mode == car_select)
        largest = std::max(largest, link_node_time_remaining(static_cast<std::uint8_t>(k)));
    }
    if (largest >= 0) game::set_countdown(static_cast<std::uint32_t>(largest));
  }
  if (shown_attract_step != attract_step) {
    if (shown_attract_step >= 0) switch_attract_screen(app, shown_attract_step, false);
    switch_attract_screen(app, attract_step, true);
  }
  if (attract_start_pressed(app)) {
    attract_music_on = 0;
    play_sound_call(0x8000);
    play_sound_call(0x8002);
    // The old screen is left first, which also ends its demo race, before the loading step takes
    // over. The return keeps step work from running in this frame.
    if (shown_attract_step >= 0) switch_attract_screen(app, shown_attract_step, false);
    attract_step = step_loading;
    switch_attract_screen(app, step_loading, true);
    return;
  }
  run_step_work(app, attract_step);
  open_awaited_screen(app);
}

// Leaving must end the old race before demo_race_running is cleared, because the flag is what
// tells that there is a race to end. Clearing both flags before show_step_screen lets the new step
// start or retry its own race.
void switch_attract_screen(game::Runtime& app, std::int32_t step, bool enter) {
  if (step < 0 || step >= attract_step_count) return;
  if (enter) {
    game::DigitFont::resolve_textures();
    game::request_fog_mode(1, 0);
  } else {
    // A screen left before its groups came in never opens.
    abandon_screen_groups(app);
    // A demo race a step started ends with the step.
    if (demo_race_running != 0) run_demo_race(app, false, with_hud(step), -1);
  }
  demo_race_running = 0;
  demo_race_failed = false;
  std::int32_t previous = 0;
  game::change_lamps(previous, 0x7ffffc1f);
  show_step_screen(app, step, enter);
  // Read after show_step_screen, since that call is what queues the loads.
  screen_awaiting_groups = enter && screen_groups_pending() ? step : -1;
  shown_attract_step = enter ? step : -1;
}

// Called every frame of a racing step. The first call sets up and queues the race, later calls
// poll the load, and once it has started each call runs a frame. with_sound matters only in the
// call that starts or ends the race.
bool run_demo_race(game::Runtime& app, bool enter, bool with_sound, std::int16_t track) {
  if (!enter) {
    demo_race_running = 0;
    if (demo_race_loading()) {
      // Its groups never came in: there is no race to end.
      abandon_demo_race_load(app);
    } else {
      end_demo_race(app);
    }
    game::demo_race = 0;
    if (with_sound) play_next_attract_song();
    return true;
  }
  if (demo_race_running == 0) {
    if (demo_race_failed) return false;
    demo_race_running = 1;
    game::demo_race = 1;
    setup_demo_race_entries(track < 0 ? 7 : track);
    if (game::clock_ticks() > 50000000) game::set_clock_tick_offset(0);
    if (with_sound) {
      update_sound_rate_dividers(0);
      game::demo_race_sounds = attract_demo_sounds;
    } else {
      game::demo_race_sounds = 0;
    }
    // Both steps are asked because shown_attract_step is updated only after the screen's entry;
    // during the entry attract_step alone names the new step.
    if (!queue_demo_race_load(app, with_hud(shown_attract_step) || with_hud(attract_step))) {
      fail_demo_race();
      return false;
    }
  }
  if (demo_race_loading()) {
    // The race starts its frames once its groups are in.
    switch (poll_demo_race_load(app)) {
      case DemoRaceLoadState::loading: return true;
      case DemoRaceLoadState::failed: fail_demo_race(); return false;
      case DemoRaceLoadState::started: break;
    }
    // Done once, in the call that sees the load finish, and followed by the race's first frame in
    // that same call.
    update_race_view(app);
    update_car_objects();
    game::reset_race_notice_timers();
  }
  update_race_frame(app);
  return true;
}

void update_attract_wheel_force() {
  if (name_entry_active != 0) {
    name_entry_wheel_detents();
    return;
  }
  game::apply_wheel_spring(0, 5, 11, 20);
}

bool linked_cabinet_joining() {
  if (game::game_mode != attract) return false;
  // Looks at slots 1 to 7 only, while the join countdown in run_attract also counts slot 0.
  for (std::size_t k = 1; k < 8; ++k) {
    const CabinetStatus& c = cabinet_table[k];
    if (c.time_to_live > 0 && c.record.game_mode == car_select) return true;
  }
  return false;
}

bool attract_start_pressed(const game::Runtime& app) {
  // Both are read every frame, so the pedal's edge detector stays current.
  const bool accelerator = game::accelerator_pressed();
  return accelerator || (app.input.actions_pressed.load() & action_bit(GameAction::abort)) != 0;
}

} // namespace tvl::cgm
