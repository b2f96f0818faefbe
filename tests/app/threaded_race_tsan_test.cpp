// A whole race of each game through the game runner, built and run under ThreadSanitizer: the
// frame code on the main thread against the simulation tick on its own thread, ordered only by
// the program's own locks and atomics (the runner's stepped hand-over, its clock and its wheel are
// hidden from the tool; planted_race_tsan_test.cpp makes sure the tool still sees such a race).
// Each race runs from the front end through the grid and its countdown, races the computer cars,
// crashes the player's car and a computer car and resets them, resets the player's car again with
// the abort button, opens and closes the pause menu, and drives to the end of the race; a second
// race in the same process is left through the pause menu's "Quit Race". Settings are applied
// during the race, the older game's top-ten time takes a name, the newer game's track choice plays
// its movie, and each game is left for the shell and entered again; the older game's clocks are
// brought up to date by their live reads and the clock thread. In one process a race of the older
// game is left for the shell, the newer game raced, then the older game again. A few frames are drawn, so the
// render path runs too. The checks only make sure each stretch ran: the tool's reports are
// what these races are for.
#include "app/application.hpp"
#include "app/game_settings_windows.hpp"
#include "app/ui_layer.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/best_times_file.hpp"
#include "cgm/car_select.hpp"
#include "core/app_globals.hpp"
#include "core/game_action.hpp"
#include "core/thread_check_blind.hpp"
#include "game/car_records.hpp"
#include "game/race_state.hpp"
#include "game/simulation_thread.hpp"
#include "neov/game_modes.hpp"
#include "neov/select_requests.hpp"
#include "neov/select_wheel.hpp"
#include "render/movie_clip.hpp"
#include "ui/ui_action.hpp"
#include "support/game_data/track_data.hpp"
#include "core/config.hpp"
#include "support/game_runner.hpp"
#include "support/newer_game_attract.hpp"
#include "support/ring_drive.hpp"
#include "support/threaded_race_options.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tvl::test {
namespace {

// The test's own look at the game between steps, while the simulation thread waits for its next
// one: the tool neither checks these reads and writes nor takes them as ordering anything, so
// they hide no race of the program's own threads.
template <class F>
auto peek(F&& f) {
  const ThreadCheckBlind blind;
  return f();
}

class ThreadedRace : public ::testing::Test {
protected:
  // Races that begin in the older game keep the game clocks live.
  explicit ThreadedRace(std::uint8_t game, bool both_games = false)
      : runner_(threaded_race_options(game, both_games, game == 1)), game_(game) {}

  // The running game's mode of a race under way, which a race on the grid reaches within
  // start_ticks().
  std::uint16_t race_mode() const { return game_ == 1 ? std::uint16_t{cgm::race} : neov::mode_race; }
  std::uint64_t start_ticks() const { return game_ == 1 ? 1500 : 2000; }

  // From the front end to the grid, as the running game has it.
  void start_race() {
    if (game_ == 1) {
      start_older_race();
    } else {
      start_newer_race();
    }
  }

  // From the attract sequence through the track, car and transmission choices to the grid.
  void start_older_race() {
    // A top-ten time of the last race asks for its name first: abort commits it.
    if (peek([] { return cgm::name_entry_active != 0; })) {
      press_action(GameAction::abort);
      runner_.run_ticks(200);
    }
    press_action(GameAction::abort);
    ASSERT_TRUE(
        run_until([] { return game::game_mode == cgm::car_select && cgm::last_sent_track != -1; }, 3000));
    runner_.run_ticks(200);
    press_pedal();
    ASSERT_TRUE(run_until_mode(cgm::linked_car_select, 2000));
    runner_.run_ticks(200);
    press_pedal();
    runner_.run_ticks(100);
    press_pedal();
    ASSERT_TRUE(run_until_mode(cgm::pre_race, 3000));
  }

  // A player's start, the first track and the automatic, then the grid once the race has loaded.
  void start_newer_race() {
    neov::request_player_start();
    runner_.run_ticks(8);
    ASSERT_EQ(mode(), neov::mode_track_select);
    // The track choice plays its movie, whose pictures are read ahead on threads of their own.
    for (int i = 0; i < 4; ++i) {
      runner_.run_ticks(20);
      runner_.draw_frame();
    }
    EXPECT_TRUE(peek([] { return neov::track_clip != nullptr; }));
    neov::request_track(0);
    neov::request_transmission(true);
    ASSERT_TRUE(runner_.run_until_loaded([this] { return mode() == neov::mode_load_race; },
                                         [this] { return mode() == neov::mode_pre_race; }, 40000));
  }

  Application& app() { return runner_.app(); }
  std::uint16_t mode() {
    return peek([] { return game::game_mode; });
  }

  bool run_until(const std::function<bool()>& done, std::uint64_t limit, const InputScript& script = {}) {
    return runner_.run_until([&] { return peek(done); }, limit, script);
  }
  bool run_until_mode(std::uint16_t wanted, std::uint64_t limit, const InputScript& script = {}) {
    return run_until([wanted] { return game::game_mode == wanted; }, limit, script);
  }
  // A button or pedal held for a few ticks, then let go.
  void press(const TickInput& held, std::uint64_t ticks = 12) {
    runner_.run_ticks(ticks, [held](std::uint64_t) { return held; });
    runner_.run_ticks(ticks);
  }
  void press_action(GameAction action) { press({.actions = action_bit(action)}); }
  void press_pedal() { press({.accelerator = 1.0f}); }

  // Round the first generated track at a steady pace, holding `actions`.
  InputScript drive(std::uint32_t actions = 0) {
    const test::game_data::TrackShape ring = test::game_data::track_shape(game_, 0);
    // The newer game's ring is wide enough for 90 mph.
    const float pace = game_ == 1 ? 60.0f : 90.0f;
    return [ring, actions, pace](std::uint64_t) {
      return peek([&] {
        const game::CarSimRecord& car = game::car_sim_records[0];
        TickInput input;
        input.steering = steering_round_the_ring(car, ring);
        input.accelerator = car.speedometer < pace ? 1.0f : 0.3f;
        input.actions = actions;
        return input;
      });
    };
  }

  bool being_reset(std::size_t car) {
    return peek([car] {
      return game::car_sim_records[car].reset_countdown != -1 ||
             game::car_race_records[car].restart_request != 0;
    });
  }

  // The player's car and a computer car crash together; both are put back on the road and
  // drive on.
  void crash_and_reset() {
    ASSERT_TRUE(run_until([] { return game::car_sim_records[0].reset_countdown == -1; }, 2000, drive()));
    peek([] {
      game::car_sim_records[0].crashed = 1;
      game::car_sim_records[1].crashed = 1;
    });
    ASSERT_TRUE(run_until([] { return game::car_race_records[0].crash_started != 0; }, 200, drive()));
    runner_.draw_frame("tsan-crash-" + std::to_string(game_));
    app().input.set_ui_focus(0);
    ASSERT_TRUE(run_until([this] { return being_reset(0) && being_reset(1); }, 3000, drive()));
    ASSERT_TRUE(run_until([this] { return !being_reset(0) && !being_reset(1); }, 4000, drive()));
  }

  // The abort button puts the player's car back on the road.
  void abort_reset() {
    runner_.run_ticks(400, drive());
    runner_.run_ticks(12, drive(action_bit(GameAction::abort)));
    ASSERT_TRUE(run_until([this] { return being_reset(0); }, 200, drive()));
    ASSERT_TRUE(run_until([this] { return !being_reset(0); }, 4000, drive()));
  }

  // Drawn frames, which the shell's interface needs to see the keys; the pointer lies still, so
  // the menus follow the keyboard's focus.
  void drawn_frames(int n) {
    for (int i = 0; i < n; ++i) {
      app().ui->ui_context().last_mouse_motion_ms = 0.0;
      runner_.draw_frame();
    }
  }
  void tap_drawn(SDL_Scancode key) {
    runner_.press_key(key);
    drawn_frames(1);
    runner_.release_key(key);
    drawn_frames(1);
  }
  bool pause_menu_open() { return app().ui->slot(PauseMenu).open; }

  // Escape opens the pause menu over the race, which goes on beneath it, and closes it again;
  // `quit` walks down to "Quit Race" and presses it instead.
  void pause_menu(bool quit) {
    tap_drawn(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(pause_menu_open());
    runner_.draw_frame("tsan-pause-menu-" + std::to_string(game_));
    if (quit) {
      for (int i = 0; i < 3; ++i) tap_drawn(SDL_SCANCODE_DOWN);
      tap_drawn(SDL_SCANCODE_SPACE);
    } else {
      tap_drawn(SDL_SCANCODE_ESCAPE);
    }
    EXPECT_FALSE(pause_menu_open());
    app().input.set_ui_focus(0);
  }

  // The game's settings window's Apply, on the main thread while the race goes on, with a track's
  // difficulty changed; the window is not drawn, which leaves the menus' keys as they were.
  template <class Window>
  void apply_settings(Window& window) {
    window.gameplay.load();
    window.gameplay.working.tracks[3].difficulty =
        static_cast<std::uint8_t>((window.gameplay.working.tracks[3].difficulty + 1) % 8);
    window.gameplay.update_dirty();
    EXPECT_TRUE(window.gameplay.is_dirty());
    window.apply();
    EXPECT_FALSE(window.gameplay.is_dirty());
  }
  void apply_settings_during_the_race() {
    UiContext* ui = &app().ui->ui_context();
    if (game_ == 1) {
      cgm::GameSettingsWindow window(ui, app().config.get(), &app().asset_store, &app().audio);
      apply_settings(window);
    } else {
      neov::GameSettingsWindow window(ui, app().config.get(), &app().asset_store, &app().audio);
      apply_settings(window);
    }
    runner_.run_ticks(50, drive());
    drawn_frames(1);
  }

  // A race from the front end over the grid, driven round, its crash and both resets, settings
  // applied during it, and the pause menu opened and closed over it.
  void race_to_the_pause_menu() {
    const std::string name = game_ == 1 ? "older" : "newer";
    ASSERT_NO_FATAL_FAILURE(start_race());
    runner_.run_ticks(100);
    runner_.draw_frame("tsan-" + name + "-grid");
    ASSERT_TRUE(run_until_mode(race_mode(), start_ticks()));
    runner_.run_ticks(1000, drive());
    runner_.draw_frame("tsan-" + name + "-racing");
    ASSERT_NO_FATAL_FAILURE(crash_and_reset());
    ASSERT_NO_FATAL_FAILURE(abort_reset());
    ASSERT_NO_FATAL_FAILURE(apply_settings_during_the_race());
    ASSERT_NO_FATAL_FAILURE(pause_menu(false));
  }

  // Another race from the front end, left through the pause menu's "Quit Race".
  void race_quit_through_the_pause_menu() {
    ASSERT_NO_FATAL_FAILURE(start_race());
    ASSERT_TRUE(run_until_mode(race_mode(), start_ticks()));
    runner_.run_ticks(300, drive());
    ASSERT_NO_FATAL_FAILURE(pause_menu(true));
    ASSERT_TRUE(run_until([race = race_mode()] { return game::game_mode != race; }, 400));
    runner_.run_ticks(400);
  }

  // Back to the shell's main menu and into `game` (the same game again, or the other), as the
  // menu's buttons do: the simulation thread stops and a new one starts with the new boot.
  void switch_through_the_shell(std::uint8_t game) {
    app().ui->ui_context().actions->push(UiAction::select_game(0));
    drawn_frames(3);
    ASSERT_EQ(active_game.load(), 0);
    app().ui->ui_context().actions->push(UiAction::select_game(game));
    drawn_frames(3);
    ASSERT_EQ(active_game.load(), game);
    game_ = game;
    // The runner steps the game that runs at that game's own tick period.
    const std::int64_t period = game::SimulationThread::tick_period_us(game);
    const std::int64_t before = runner_.now_us();
    runner_.run_ticks(400);
    EXPECT_GT(runner_.now_us() - before, 399 * period);
    EXPECT_LE(runner_.now_us() - before, 400 * period);
    drawn_frames(2);
  }

  GameRunner runner_;
  // The running game.
  std::uint8_t game_;
};

class OlderGameThreadedRace : public ThreadedRace {
protected:
  OlderGameThreadedRace() : ThreadedRace(1) {}

  // The name entry a top-ten time asks for: the wheel moves along the letters, the pedal takes
  // two of them, with frames drawn between, and abort commits the name.
  // The race's end is given a top-ten time of a minute and a half, as a longer race would have.
  void enter_a_name() {
    peek([this] {
      game::car_race_records[0].finished = 1;
      cgm::race_cheat_used = 0;
      cgm::record_race_result(app().save_data_folder, 0, 90000, 0, 0);
      game::game_mode = cgm::attract;
    });
    ASSERT_TRUE(run_until([] { return cgm::name_entry_active != 0; }, 400));
    runner_.run_ticks(100, [](std::uint64_t) { return TickInput{.steering = 0.4f}; });
    runner_.draw_frame("tsan-name-entry");
    press_pedal();
    runner_.run_ticks(100, [](std::uint64_t) { return TickInput{.steering = -0.4f}; });
    press_pedal();
    runner_.draw_frame();
    press_action(GameAction::abort);
    ASSERT_TRUE(run_until([] { return cgm::name_entry_active == 0; }, 2000));
  }
};

TEST_F(OlderGameThreadedRace, ARaceAndASecondLeftThroughThePauseMenu) {
  peek([this] { app().config->cgm_gameplay.tracks[0].laps = 1; });
  runner_.run_ticks(400);
  ASSERT_EQ(mode(), cgm::attract);
  ASSERT_NO_FATAL_FAILURE(race_to_the_pause_menu());
  ASSERT_TRUE(run_until([] { return game::game_mode != cgm::race; }, 40000, drive()));
  ASSERT_NO_FATAL_FAILURE(enter_a_name());
  ASSERT_TRUE(run_until_mode(cgm::attract, 8000));
  ASSERT_NO_FATAL_FAILURE(race_quit_through_the_pause_menu());
  ASSERT_NO_FATAL_FAILURE(switch_through_the_shell(game_));
  EXPECT_EQ(runner_.validation_errors(), 0u);
}

class NewerGameThreadedRace : public ThreadedRace {
protected:
  NewerGameThreadedRace() : ThreadedRace(2) {}
};

TEST_F(NewerGameThreadedRace, ARaceAndASecondLeftThroughThePauseMenu) {
  ASSERT_TRUE(run_until_cabinet_numbered(runner_));
  peek([] { neov::track_laps_options[1][0] = 1; });
  ASSERT_NO_FATAL_FAILURE(race_to_the_pause_menu());
  ASSERT_TRUE(run_until_mode(neov::mode_results, 60000, drive()));
  press_action(GameAction::abort);
  ASSERT_TRUE(run_until_mode(neov::mode_attract, 3000));
  ASSERT_NO_FATAL_FAILURE(race_quit_through_the_pause_menu());
  ASSERT_NO_FATAL_FAILURE(switch_through_the_shell(game_));
  EXPECT_EQ(runner_.validation_errors(), 0u);
}

class GameSwitchThreadedRace : public ThreadedRace {
protected:
  GameSwitchThreadedRace() : ThreadedRace(1, true) {}

  // The running game's race from the front end to the road, driven round for a while with a
  // frame drawn now and then.
  void race_a_stretch(const std::string& name) {
    ASSERT_NO_FATAL_FAILURE(start_race());
    ASSERT_TRUE(run_until_mode(race_mode(), start_ticks()));
    for (int i = 0; i < 4; ++i) {
      runner_.run_ticks(100, drive());
      runner_.draw_frame();
    }
    runner_.draw_frame("tsan-switch-" + name);
  }
};

// The game left in the middle of a race for the shell, and the other game started there: the
// first game's threads end and the other's start in the same process, with what the first left
// behind in the shared globals. Then the same the other way.
TEST_F(GameSwitchThreadedRace, FromARaceOfOneGameToARaceOfTheOtherAndBack) {
  runner_.run_ticks(400);
  ASSERT_EQ(mode(), cgm::attract);
  ASSERT_NO_FATAL_FAILURE(race_a_stretch("older"));
  ASSERT_NO_FATAL_FAILURE(switch_through_the_shell(2));
  ASSERT_TRUE(run_until_cabinet_numbered(runner_));
  ASSERT_NO_FATAL_FAILURE(race_a_stretch("newer"));
  ASSERT_NO_FATAL_FAILURE(switch_through_the_shell(1));
  ASSERT_NO_FATAL_FAILURE(race_a_stretch("older-again"));
  EXPECT_EQ(runner_.validation_errors(), 0u);
}

} // namespace
} // namespace tvl::test
