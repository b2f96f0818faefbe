// The older game's race camera: view buttons and lamps, the in-car eye point, the bump of
// compressed wheels and the demo race's random views.
#include "cgm/attract_sequence.hpp"
#include "cgm/race_camera.hpp"
#include "cgm/race_rig.hpp"
#include "game/cabinet_lamps.hpp"
#include "game/camera_base.hpp"
#include "game/camera_control.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/random_numbers.hpp"
#include "input/input_manager.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tvl {
namespace {

using test::RaceRig;

class CgmRaceCamera : public ::testing::Test {
protected:
  static void SetUpTestSuite() { RaceRig::init_sdl(); }
  static void TearDownTestSuite() { SDL_Quit(); }

  void SetUp() override {
    rig.boot();
    // The attract sequence waits on its empty step, so its screens and demo races stay out of
    // the camera's way.
    cgm::attract_step = cgm::shown_attract_step = 28;
    game::set_countdown(999000);
    game::car_sim_records[0].active = 1;
    game::viewed_car = 0;
    game::demo_race = 0;
    game::car_race_records[0].position = {1.0f, 2.0f, 3.0f};
    // Facing scene +X (world y), up scene +Y.
    game::car_race_records[0].orientation = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f};
    game::car_sim_records[0].suspension_compression = {};
  }

  void press(GameAction view) {
    rig.app().input.actions_pressed = input_bit(static_cast<std::int32_t>(view));
    cgm::select_camera_mode(rig.app().input);
    rig.app().input.actions_pressed = 0;
  }

  static std::int32_t view_lamps() { return game::lamp_bits.load() & 0xE0; }

  RaceRig rig;
};

TEST_F(CgmRaceCamera, ViewButtonsSwitchModesAndLampsExceptInTheCrashView) {
  struct Case {
    GameAction button;
    std::uint8_t mode;
    std::int32_t lamps;
  };
  for (const Case c : {Case{GameAction::view1, game::camera_bumper, game::lamp_view_1},
                       Case{GameAction::view2, game::camera_sway, game::lamp_view_2},
                       Case{GameAction::view3, game::camera_chase, game::lamp_view_3}}) {
    game::camera_mode = game::camera_swoop;
    press(c.button);
    EXPECT_EQ(game::camera_mode, c.mode);
    EXPECT_EQ(view_lamps(), c.lamps);
  }
  // The current view's button and any button in the crash view change nothing.
  std::int32_t previous = 0;
  game::change_lamps(previous, ~0xE0);
  press(GameAction::view3);
  EXPECT_EQ(view_lamps(), 0) << "no lamp rewrite for the view already shown";
  game::camera_mode = game::camera_chase_smoothed;
  press(GameAction::view1);
  EXPECT_EQ(game::camera_mode, game::camera_chase_smoothed);
  EXPECT_EQ(view_lamps(), 0);
}

TEST_F(CgmRaceCamera, TheBumperViewSitsAtTheEyePointAndCompressedWheelsBumpIt) {
  game::camera_mode = game::camera_bumper;
  cgm::update_camera();
  EXPECT_NEAR(game::camera_position.x, 1.0f + 3.906f, 1e-4f);
  EXPECT_NEAR(game::camera_position.y, 2.0f + 1.172f, 1e-4f);
  EXPECT_NEAR(game::camera_position.z, 3.0f, 1e-4f);

  struct Case {
    std::array<float, 4> compression;
    float lift;
  };
  // Three wheels averaging 0.8: up by 0.3 x 1.5 in the car; two wheels never bump.
  for (const Case c : {Case{{0.8f, 0.8f, 0.8f, 0.0f}, 0.45f}, Case{{2.0f, 2.0f, 0.0f, 0.0f}, 0.0f},
                       Case{{0.4f, 0.5f, 0.6f, 0.0f}, 0.0f}}) {
    game::car_sim_records[0].suspension_compression = c.compression;
    cgm::update_camera();
    EXPECT_NEAR(game::camera_position.y, 2.0f + 1.172f + c.lift, 1e-4f);
  }
  game::camera_mode = game::camera_chase;
  game::car_sim_records[0].suspension_compression = {0.8f, 0.8f, 0.8f, 0.8f};
  cgm::update_camera();
  EXPECT_NEAR(game::camera_base_position.y, 2.3f, 1e-4f) << "outside the car the bump is not enlarged";
}

TEST_F(CgmRaceCamera, ADemoRacePicksItsViewsFromTheSeededGeneratorAtMostEveryThreeSeconds) {
  const auto run = [this] {
    game::seed_random(7);
    game::demo_race = 1;
    game::camera_mode = game::camera_chase;
    cgm::demo_camera_next = 0;
    std::vector<std::uint8_t> modes;
    std::int32_t changes = 0;
    for (int frame = 0; frame < 600; ++frame) {
      const std::int32_t before = cgm::demo_camera_next;
      rig.run_ms(20);
      cgm::select_camera_mode(rig.app().input);
      if (cgm::demo_camera_next != before) {
        ++changes;
        modes.push_back(game::camera_mode);
      }
    }
    game::demo_race = 0;
    EXPECT_LE(changes, 12 * 1000 / 3001 + 1);
    EXPECT_GE(changes, 2);
    return modes;
  };
  // The link draws its cabinet number from the same generator once, 1250 ms after the start.
  rig.run_ms(1500);
  EXPECT_EQ(run(), run()) << "the same seed picks the same views";
}

} // namespace
} // namespace tvl
