// The older game the whole way a player goes, on the keyboard's default keys under the game
// runner: "Start" under "Drive the Past..." in the shell's main menu, the attract sequence, the
// start, the loading screen, every track and every car of the page reached by stepping with the
// arrow keys, the link layer's votes and start synchronisation passed at once by a lone cabinet,
// the transmission, the grid's 3, 2, 1, a one-lap race against computer cars driven with the arrow
// keys (its state hashed as stored), the race-over screen, the name entry of a top-ten time and the
// track's best-times table, and the attract sequence again; each screen kept as a screenshot.
#include "app/application.hpp"
#include "app/main_menu.hpp"
#include "app/ui_layer.hpp"
#include "cgm/attract_sequence.hpp"
#include "cgm/best_times_file.hpp"
#include "cgm/best_times_screens.hpp"
#include "cgm/best_times_table.hpp"
#include "cgm/car_select.hpp"
#include "cgm/car_select_room.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/link_layer.hpp"
#include "cgm/name_entry.hpp"
#include "cgm/race_state.hpp"
#include "cgm/track_objects.hpp"
#include "core/app_globals.hpp"
#include "core/config.hpp"
#include "game/camera_control.hpp"
#include "render/view_state.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/hud_sprite.hpp"
#include "game/object_tree.hpp"
#include "game/random_numbers.hpp"
#include "game/popup_sprite.hpp"
#include "game/race_state.hpp"
#include "game/render_state.hpp"
#include "support/arrow_key_driver.hpp"
#include "support/game_runner.hpp"
#include "support/log_capture.hpp"
#include "support/replay_check.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>

namespace tvl::test {
namespace {

class CgmWholeWay : public ::testing::Test {
protected:
  void tap(SDL_Scancode key) {
    runner_->press_key(key);
    runner_->run_ticks(8);
    runner_->release_key(key);
    runner_->run_ticks(8);
  }
  // Held for one frame only: the shell's interface repeats a held arrow after a quarter of a
  // second of wall time, which two slow software-drawn frames can take.
  void tap_drawn(SDL_Scancode key) {
    runner_->press_key(key);
    drawn_frames(1);
    runner_->release_key(key);
    drawn_frames(2);
  }
  void drawn_frames(int n) {
    for (int i = 0; i < n; ++i) runner_->draw_frame();
  }
  // A drawn frame can leave the shell's interface holding the input focus: give the game its
  // keys back after each screenshot.
  void shot(const std::string& name) {
    runner_->draw_frame("cgm-way-" + name);
    runner_->app().input.set_ui_focus(0);
  }
  bool run_until(const std::function<bool()>& done, std::uint64_t limit, const InputScript& script = {}) {
    for (std::uint64_t n = 0; n < limit && !done(); n += 20) runner_->run_ticks(20, script);
    return done();
  }
  std::uint64_t ticks_until(const std::function<bool()>& done, std::uint64_t limit) {
    const std::uint64_t start = runner_->ticks();
    return run_until(done, limit) ? runner_->ticks() - start : limit;
  }
  static std::function<bool()> mode_is(std::uint16_t mode) {
    return [mode] { return game::game_mode == mode; };
  }
  // The overlay sprite of a texture is listed and was shown in the last frame.
  static bool overlay_shown(std::string_view texture) {
    for (const auto& sprite : game::overlay_images)
      if (sprite->texture_name == texture) return sprite->hidden == 0;
    return false;
  }
  // Where a node on the car-select room's rotor stands in the room.
  static game::Vec3 on_rotor(std::int32_t node) {
    const auto& r = game::object_tree.node(cgm::select_room.rotor).matrix;
    const auto& m = game::object_tree.node(node).matrix;
    const auto axis = [&](int k) { return game::Vec3{r[4 * k], r[4 * k + 1], r[4 * k + 2]}; };
    return axis(0) * m[12] + axis(1) * m[13] + axis(2) * m[14] + game::Vec3{r[12], r[13], r[14]};
  }
  // The pad the room's camera sees nearest.
  static int front_pad() {
    int best = -1;
    float nearest = 1e9f;
    for (int k = 0; k < 4; ++k) {
      const auto& camera = game::camera_matrix.matrix;
      const game::Vec3 d = on_rotor(cgm::select_pads[static_cast<std::size_t>(k)]) -
                           game::Vec3{camera[12], camera[13], camera[14]};
      if (const float n = dot(d, d); n < nearest) {
        nearest = n;
        best = k;
      }
    }
    return best;
  }

  // On the runner's own generated data set.
  std::unique_ptr<GameRunner> runner_ = std::make_unique<GameRunner>(
      GameRunnerOptions{.game = 1, .start_in_shell = true, .scripted_wheel = false});
};

TEST_F(CgmWholeWay, FromTheMainMenuThroughARaceBackToTheAttractSequenceOnTheKeyboard) {
  const LogCapture log("%l %v");
  // One lap: the keyboard never shifts the manual gearbox out of its first gear, too slow for the
  // time the track gives its default laps; one lap still lasts the minute a best time must last
  // to be kept (the game reads its track table when it starts).
  runner_->app().config->cgm_gameplay.tracks[0].laps = 1;
  drawn_frames(4);
  ASSERT_EQ(active_game.load(), 0);
  shot("main-menu");
  // An arrow key gives the menu's first button the keyboard's focus: "Start" under "Drive the
  // Past..."; the space bar presses it.
  tap_drawn(SDL_SCANCODE_DOWN);
  drawn_frames(20);
  shot("main-menu-past");
  tap_drawn(SDL_SCANCODE_SPACE);
  drawn_frames(2);
  ASSERT_EQ(active_game.load(), 1) << "Start under \"Drive the Past...\" started the older game";
  runner_->app().input.set_ui_focus(0);

  // The sequence stands still until the cabinet has its number, then shows its first step.
  runner_->run_ticks(400);
  ASSERT_EQ(game::game_mode, cgm::attract);
  EXPECT_GE(cgm::shown_attract_step, 20);
  shot("attract");

  // Abort starts a game: the loading screen, then the track select.
  tap(SDL_SCANCODE_SPACE);
  EXPECT_EQ(cgm::attract_step, 29);
  runner_->run_ticks(100);
  shot("loading");
  ASSERT_TRUE(
      run_until([] { return game::game_mode == cgm::car_select && cgm::last_sent_track != -1; }, 2000));

  // Each arrow key press steps one track; the ends hold.
  std::set<int> tracks;
  for (int i = 0; i < 8; ++i) tap(SDL_SCANCODE_LEFT);
  EXPECT_EQ(game::current_track, 0);
  for (int i = 0; i < 8; ++i) {
    tracks.insert(game::current_track);
    tap(SDL_SCANCODE_RIGHT);
  }
  EXPECT_EQ(tracks, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
  for (int i = 0; i < 3; ++i) tap(SDL_SCANCODE_LEFT);
  EXPECT_EQ(game::current_track, 3);
  EXPECT_EQ(game::camera_path.current_key, 0) << "the camera stays before the room's screen";
  shot("track-select");
  for (int i = 0; i < 3; ++i) tap(SDL_SCANCODE_LEFT);
  EXPECT_EQ(game::current_track, 0);
  // The pedal confirms the track for a linked race; alone, every cabinet has chosen at once, so
  // the countdown hurries to its last second and the track vote agrees as soon as this cabinet's
  // own vote has come back.
  tap(SDL_SCANCODE_UP);
  EXPECT_EQ(cgm::track_chosen, 1);
  EXPECT_EQ(game::solo_race, 0);
  EXPECT_LT(ticks_until(mode_is(cgm::linked_car_select), 2000), 300u)
      << "about one second, not the countdown";
  EXPECT_EQ(cgm::link_wait_phase, 3);

  // The car select: the arrow keys step through the page's four cars.
  runner_->run_ticks(200);
  std::set<int> cars;
  for (int i = 0; i < 4; ++i) tap(SDL_SCANCODE_LEFT);
  EXPECT_EQ(cgm::car_slot, 0);
  for (int i = 0; i < 4; ++i) {
    cars.insert(cgm::car_slot);
    tap(SDL_SCANCODE_RIGHT);
  }
  EXPECT_EQ(cars, (std::set<int>{0, 1, 2, 3}));
  // The rotor turns each chosen pad to the front, and the camera has moved on to look at it.
  EXPECT_EQ(cgm::car_slot, 3);
  EXPECT_TRUE(run_until([] { return front_pad() == 3; }, 600));
  EXPECT_EQ(game::camera_path.current_key, 1);
  for (int i = 0; i < 3; ++i) tap(SDL_SCANCODE_LEFT);
  EXPECT_TRUE(run_until([] { return front_pad() == 0; }, 600));
  runner_->run_ticks(100);
  shot("car-select");
  // F3 steps every car's colour; eight steps go round the colours back to red.
  tap(SDL_SCANCODE_F3);
  EXPECT_EQ(cgm::select_colour, 1);
  runner_->run_ticks(20);
  shot("colour");
  for (int i = 0; i < 7; ++i) tap(SDL_SCANCODE_F3);
  EXPECT_EQ(cgm::select_colour, 0);
  // While the radio button is held, the race options show.
  runner_->press_key(SDL_SCANCODE_M);
  runner_->run_ticks(40);
  EXPECT_TRUE(overlay_shown("DRONES")) << "the computer cars are on";
  EXPECT_TRUE(overlay_shown("FEEDMORE")) << "the wheel's force is at its middle level";
  shot("options");
  runner_->release_key(SDL_SCANCODE_M);
  runner_->run_ticks(20);
  tap(SDL_SCANCODE_UP);
  EXPECT_EQ(cgm::car_chosen, 1);
  EXPECT_EQ(game::chosen_car, 0);
  // The transmission: right steps to the manual.
  runner_->run_ticks(100);
  tap(SDL_SCANCODE_RIGHT);
  EXPECT_EQ(cgm::automatic_transmission, 0);
  shot("transmission");
  // The start data deals the grid with the main thread's draws, which the window system's events
  // (a relayout re-attaches the flying sprites) also take from: the replay starts them afresh.
  game::seed_random(1);
  tap(SDL_SCANCODE_UP);
  EXPECT_EQ(cgm::transmission_chosen, 1);

  // Nobody to wait for: the car vote and the start data pass at once, and the race loads behind
  // the loading screen's 2.7 seconds, not behind the car select's countdown.
  EXPECT_LT(ticks_until(mode_is(cgm::load_race), 1000), 100u);
  // Joining stamped the cabinet's status, which its beacons announce.
  EXPECT_NE(cgm::link_join_stamp, 0u);
  EXPECT_EQ(cgm::cabinet_table[0].record.join_stamp, cgm::link_join_stamp);
  EXPECT_EQ(cgm::race_cheat_used, 0);
  EXPECT_EQ(cgm::start_applied, 1);
  EXPECT_EQ(game::solo_race, 1) << "the start data finds one cabinet";
  ASSERT_LT(ticks_until(mode_is(cgm::pre_race), 2000), 700u);
  EXPECT_EQ(game::car_sim_records[0].automatic_input, 0);
  EXPECT_EQ(game::car_count, 8) << "the player and seven computer cars";
  EXPECT_EQ(cgm::track_object_count, 12) << "the track's objects registered as its world was built";
  runner_->run_ticks(40);
  EXPECT_EQ(game::start_count, 3);
  // The 3 grows in and then blinks: the picture is kept of a frame that shows it.
  bool three_shown = false;
  for (int i = 0; i < 12 && !three_shown; ++i) {
    shot("grid-3");
    three_shown = overlay_shown("COUNTDOWN3");
  }
  EXPECT_TRUE(three_shown) << "the grid's 3";
  // The grid counts 3, 2, 1 and the race starts.
  ASSERT_LT(ticks_until(mode_is(cgm::race), 1000), 700u);

  // The race, driven round the ring with the arrow keys; its first 15 seconds hash as stored.
  ArrowKeyDriver keys(*runner_, game_data::track_shape(1, 0), 70.0f);
  const InputScript drive = [&keys](std::uint64_t tick) { return keys(tick); };
  const ReplayHashes race = record_replay(*runner_, 3000, drive);
  EXPECT_TRUE(matches_stored_replay("older-whole-way", race));
  EXPECT_GT(game::car_sim_records[0].speed, 30.0f) << "the player's car drives at speed";
  shot("mid-race");
  ASSERT_TRUE(run_until([] { return game::game_mode != cgm::race; }, 40000, drive));
  keys.release_all();
  ASSERT_EQ(game::car_race_records[0].finished, 1) << "the player finished the lap";
  const auto race_time = game::car_race_records[0].finish_value;
  ASSERT_GE(race_time, cgm::best_time_min_ms) << "a time under a minute is not offered a place";
  ASSERT_TRUE(run_until(mode_is(cgm::race_over_wait), 2000));
  runner_->run_ticks(100);
  shot("race-over");

  // Back in the attract sequence, the top-ten time asks for its name: the pedal takes the glyph
  // under the cursor, abort commits the name, and the track's table shows it.
  ASSERT_TRUE(run_until(mode_is(cgm::attract), 6000));
  ASSERT_TRUE(run_until([] { return cgm::name_entry_sprites != nullptr; }, 2000));
  const std::int16_t rank = cgm::highlighted_rank;
  ASSERT_GE(rank, 0);
  ASSERT_LT(rank, 10);
  EXPECT_EQ(cgm::pending_best_time, race_time);
  shot("name-entry");
  tap(SDL_SCANCODE_UP);
  tap(SDL_SCANCODE_UP);
  EXPECT_EQ(cgm::entered_name_length, 2);
  const std::string name = cgm::entered_name.data();
  tap(SDL_SCANCODE_SPACE);
  EXPECT_EQ(cgm::name_entry_active, 0);
  const cgm::BestTimeEntry& row = cgm::best_times_table[0][static_cast<std::size_t>(rank)];
  EXPECT_EQ(std::string(row.name.data()), name);
  EXPECT_EQ(row.time_ms, race_time);
  ASSERT_TRUE(run_until([] { return cgm::best_times_sprites != nullptr; }, 400));
  runner_->run_ticks(300);
  // The new row pulses with the countdown: the picture is kept while it shows.
  const auto new_row_shown = [] {
    const std::int32_t r = game::countdown_remaining();
    const std::int32_t fade = (r & 0x200) == 0 ? -1 : 0;
    return (((r >> 1) ^ fade) & 0xff) < 48;
  };
  ASSERT_TRUE(run_until(new_row_shown, 400));
  shot("best-times");

  // The attract sequence goes on to its next steps.
  const std::int16_t step = cgm::shown_attract_step;
  ASSERT_TRUE(run_until([step] { return cgm::shown_attract_step != step; }, 6000));
  EXPECT_EQ(game::game_mode, cgm::attract);
  shot("attract-again");
  EXPECT_EQ(log.count("Was unable to find texture"), 0u) << log.text();
  EXPECT_EQ(runner_->validation_errors(), 0u);
}

} // namespace
} // namespace tvl::test
