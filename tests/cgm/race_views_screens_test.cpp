// The older game's views from the own car on the generated data set, booted and stepped by the
// game runner: from inside the car (view 1) and from its driver's seat (view 2) the eye sees none
// of the car's body around it, in a race and in an attract demo race that watches a computer car.
// Screenshots of both views in each.
#include "app/application.hpp"
#include "cgm/car_objects.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/race_camera.hpp"
#include "cgm/cgm_solo_race_test.hpp"
#include "cgm/race_state.hpp"
#include "core/game_action.hpp"
#include "game/camera_control.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "support/game_runner.hpp"
#include "support/own_car_view.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tvl::test {
namespace {

std::int32_t viewed_body() { return cgm::car_objects[game::viewed_car % cgm::car_object_slots].body; }

class CgmRaceViewScreens : public CgmSoloRaceTest {};

TEST_F(CgmRaceViewScreens, FromInsideOrOnTheCarTheEyeSeesNoneOfItsBody) {
  start_race_with_computer_cars();
  const InputScript gas = [](std::uint64_t) { return TickInput{.accelerator = 0.5f}; };
  runner.run_ticks(200, gas);
  for (const auto& [view, mode, name] : {std::tuple{GameAction::view1, game::camera_bumper, "bumper"},
                                         std::tuple{GameAction::view2, game::camera_sway, "driver"}}) {
    runner.run_ticks(4, [view](std::uint64_t) { return TickInput{.actions = action_bit(view)}; });
    runner.run_ticks(40, gas);
    ASSERT_EQ(game::camera_mode, mode);
    runner.draw_frame(fmt::format("cgm-views-{}", name));
    EXPECT_EQ(drawn_models_around_eye(viewed_body()), std::vector<std::string>{}) << name;
  }
  // The driver's view shows the hood ahead of the eye.
  const std::int32_t hood = cgm::car_objects[0].hood;
  EXPECT_NE(game::object_tree.node(hood).flags & game::node_drawn, 0u);
  EXPECT_EQ(runner.validation_errors(), 0u);
}

TEST_F(CgmRaceViewScreens, ADemoRaceSeenFromInsideOrOnAComputerCarSeesNoneOfItsBody) {
  ASSERT_TRUE(runner.run_until(
      [] { return game::demo_race == 1 && game::car_sim_records[game::viewed_car].speed > 20.0f; }, 40000));
  ASSERT_NE(game::viewed_car, 0) << "a demo watches a computer car";
  for (const auto& [mode, name] : {std::pair{game::camera_bumper, "bumper"}, {game::camera_sway, "driver"}}) {
    {
      const std::lock_guard lock(runner.app().simulation_mutex);
      game::camera_mode = mode;
      // The demo's own choice waits.
      cgm::demo_camera_next = game::now_ms();
    }
    runner.run_ticks(40);
    ASSERT_EQ(game::camera_mode, mode);
    runner.draw_frame(fmt::format("cgm-views-demo-{}", name));
    EXPECT_EQ(drawn_models_around_eye(viewed_body()), std::vector<std::string>{}) << name;
  }
  EXPECT_EQ(runner.validation_errors(), 0u);
}

} // namespace
} // namespace tvl::test
