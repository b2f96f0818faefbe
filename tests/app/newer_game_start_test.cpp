// The newer game started the way a player starts it, with a gamepad alone: the shell's main menu,
// "Start" under "Drive the Future..." chosen with the D-pad and the A button, the attract mode
// left with the trigger, a guest's game, the track, the car and the transmission chosen with the
// stick and confirmed with the abort button, the race loaded and started on them; the race's
// first seconds, driven with the stick and triggers, hash as stored. Screenshots of the menu,
// each choice and the race.
#include "app/application.hpp"
#include "app/main_menu.hpp"
#include "app/ui_layer.hpp"
#include "core/app_globals.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "neov/car_models.hpp"
#include "neov/car_ticks.hpp"
#include "neov/entry_phases.hpp"
#include "neov/game_modes.hpp"
#include "neov/player_table.hpp"
#include "neov/select_wheel.hpp"
#include "support/game_runner.hpp"
#include "support/newer_game_attract.hpp"
#include "support/replay_check.hpp"
#include "support/ring_drive.hpp"
#include "support/virtual_pad.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

namespace tvl::test {
namespace {

class NewerGameFromTheMenu : public ::testing::Test {
protected:
  // A wide window, as the shell is normally shown in.
  GameRunner runner_{{.game = 2, .width = 1280, .height = 720, .start_in_shell = true}};
  // Attached after SDL is up, detached before it goes.
  VirtualPad pad_;
  float stick_ = 0.0f;

  // Display frames of the game (four ticks each), the pad as it is.
  void frames(int n) { runner_.run_ticks(4 * static_cast<std::uint64_t>(n)); }
  // Drawn frames, which the shell's interface needs to see the pad.
  // The pointer lies still wherever the display put it: the menu follows the pad's focus, not a
  // late pointer event.
  void drawn_frames(int n) {
    for (int i = 0; i < n; ++i) {
      runner_.app().ui->ui_context().last_mouse_motion_ms = 0.0;
      runner_.draw_frame();
    }
  }
  void press(SDL_GameControllerButton button, bool drawn) {
    pad_.set_button(button, true);
    drawn ? drawn_frames(2) : frames(2);
    pad_.set_button(button, false);
    drawn ? drawn_frames(2) : frames(2);
  }
  void pull_trigger() {
    pad_.set_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1.0f);
    frames(2);
    pad_.set_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.0f);
    frames(2);
  }
  // The stick moved until the select wheel rests in the middle of choice i.
  void steer_to(std::int32_t i) {
    const float middle = static_cast<float>(i) + 0.5f;
    for (int f = 0; f < 600; ++f) {
      if (std::abs(neov::select_wheel.position - middle) < 0.2f) {
        frames(6);
        if (std::abs(neov::select_wheel.position - middle) < 0.2f) break;
      }
      stick_ += neov::select_wheel.position < middle ? 0.004f : -0.004f;
      pad_.set_axis(SDL_CONTROLLER_AXIS_LEFTX, stick_);
      frames(1);
    }
    EXPECT_EQ(neov::select_wheel.index, i);
  }
  void shot(const std::string& name) { runner_.draw_frame("newer-start-" + name); }
  const MainMenuWindow* menu() {
    return dynamic_cast<const MainMenuWindow*>(runner_.app().ui->slot(MainMenu).window.get());
  }
};

// Round the generated first track with the stick, the right trigger held.
void drive_with(VirtualPad& pad, std::uint64_t tick) {
  const game::CarSimRecord& car = game::car_sim_records[0];
  // The stick only moves on whole frames, as a hand's would between two looks.
  if (tick % 4 == 0)
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, steering_round_the_ring(car, game_data::track_shape(2, 0)));
  pad.set_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, car.speedometer < 50.0f ? 0.8f : 0.2f);
}

TEST_F(NewerGameFromTheMenu, APadStartsTheFutureFromTheMenuAndChoosesItsRace) {
  drawn_frames(4);
  ASSERT_EQ(active_game.load(), 0);
  ASSERT_NE(menu(), nullptr);
  shot("main-menu");
  // The D-pad walks right into the future's column, whose first button is "Start".
  for (int i = 0; i < 6 && menu()->blend_value() < 0.9f; ++i) {
    press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    drawn_frames(20);
  }
  ASSERT_GT(menu()->blend_value(), 0.9f) << "the future's column has the focus";
  shot("main-menu-future");
  press(SDL_CONTROLLER_BUTTON_A, true);
  drawn_frames(2);
  ASSERT_EQ(active_game.load(), 2) << "Start under \"Drive the Future...\" started the newer game";
  frames(10);
  EXPECT_EQ(game::game_mode, neov::mode_attract);
  ASSERT_TRUE(run_until_cabinet_numbered(runner_));

  // The trigger leaves the attract mode for the front end's first choice.
  pull_trigger();
  frames(2);
  ASSERT_EQ(game::game_mode, neov::mode_track_select);
  ASSERT_EQ(neov::entry_phase, neov::phase_sign_in);
  steer_to(0);
  shot("guest");
  pull_trigger();
  ASSERT_EQ(neov::entry_phase, neov::phase_track);
  EXPECT_FALSE(neov::is_player_signed_in());

  steer_to(0);
  shot("track");
  press(SDL_CONTROLLER_BUTTON_Y, false);
  ASSERT_EQ(game::game_mode, neov::mode_car_select);
  frames(1);
  ASSERT_EQ(neov::entry_phase, neov::phase_car);
  steer_to(5);
  shot("car");
  press(SDL_CONTROLLER_BUTTON_Y, false);
  frames(1);
  ASSERT_EQ(neov::entry_phase, neov::phase_transmission);
  EXPECT_EQ(game::chosen_car, 5);
  steer_to(0);
  shot("transmission");
  press(SDL_CONTROLLER_BUTTON_Y, false);
  EXPECT_EQ(neov::select_choices.transmission, 1) << "automatic";

  // The race loads in wall time on the upload thread while the test clock stands.
  for (int i = 0; i < 3000 && game::game_mode != neov::mode_race; ++i) {
    if (game::game_mode == neov::mode_load_race) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    frames(1);
  }
  ASSERT_EQ(game::game_mode, neov::mode_race);
  EXPECT_EQ(game::current_track, 0);
  EXPECT_EQ(neov::car_model_of(0), 5);
  EXPECT_EQ(neov::automatic_transmission_option, 1);

  // The race's first seconds on the pad: alike run after run, and as stored.
  const game::Vec3 start = game::car_race_records[0].position;
  const ReplayHashes run = record_replay(runner_, 2000, [this](std::uint64_t tick) {
    drive_with(pad_, tick);
    return TickInput{};
  });
  const game::Vec3 moved = game::car_race_records[0].position - start;
  EXPECT_GT(std::sqrt(game::dot(moved, moved)), 100.0f) << "the pad drove the car";
  shot("race");
  EXPECT_TRUE(matches_stored_replay("newer-menu-to-race", run));
  EXPECT_EQ(runner_.validation_errors(), 0u);
}

} // namespace
} // namespace tvl::test
