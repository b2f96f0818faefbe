// A solo race of the older game on the generated data set, booted and stepped by the game runner:
// started through the solo race start, driven with scripted pedals and wheel on the generated
// road, ended by the race time running out; the grid, the race at speed and the race-over wait
// are kept as screenshots.
#include "app/application.hpp"
#include "cgm/front_end.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/road_surface.hpp"
#include "game/car_dynamics.hpp"
#include "game/camera_control.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/road_data.hpp"
#include "game/surface_query.hpp"
#include "support/game_data.hpp"
#include "support/game_runner.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace tvl::test {
namespace {

TEST(CgmGeneratedRace, ASoloRaceDrivesTheGeneratedRoadAndEndsByTimeOut) {
  TempDir data{"cgm-race-data"};
  write_game_data(data.path(), GameDataGames::cgm);
  GameRunner runner({.game = 1, .data_root = data.path()});
  Application& app = runner.app();
  runner.run_ticks(20);
  ASSERT_EQ(game::game_mode, cgm::attract);

  cgm::setup_solo_race_entries(app);
  ASSERT_TRUE(cgm::load_solo_race_data(app));
  cgm::start_solo_race(app);
  ASSERT_EQ(game::game_mode, cgm::pre_race);
  runner.run_ticks(200);
  runner.draw_frame("cgm-race-grid");
  runner.run_ticks(1800);
  runner.run_ticks(20);
  ASSERT_EQ(game::game_mode, cgm::race);

  const game::CarSimRecord& car = game::car_sim_records[0];
  const game::Vec3 start = car.position;
  // Full throttle, a touch of steering half way, then the brake.
  runner.run_ticks(1000, [](std::uint64_t) { return TickInput{.accelerator = 1.0f}; });
  runner.run_ticks(200, [](std::uint64_t) { return TickInput{.steering = 0.3f, .accelerator = 1.0f}; });
  runner.draw_frame("cgm-race-mid-race");
  const float fast = car.speed;
  EXPECT_GT(fast, 40.0f);
  const game::Vec3 d = car.position - start;
  EXPECT_GT(std::sqrt(game::dot(d, d)), 100.0f);
  EXPECT_EQ(game::surface_query, &cgm::road_surface);
  for (std::size_t w = 0; w < 4; ++w) {
    EXPECT_NE(car.surface_kind[w], 6) << "wheel " << w << " off the road";
    EXPECT_TRUE(game::current_road_block->owns(car.road_cursor[w])) << w;
  }
  runner.run_ticks(200, [](std::uint64_t) { return TickInput{.brake = 1.0f}; });
  EXPECT_LT(car.speed, fast);

  // The race time runs out: the car coasts to a stop, then the race-over wait and attract mode.
  {
    const std::lock_guard lock(app.simulation_mutex);
    game::set_countdown(0);
  }
  runner.run_ticks(20);
  EXPECT_TRUE(game::time_out_coasting);
  for (int i = 0; i < 100 && game::game_mode == cgm::race; ++i)
    runner.run_ticks(20, [](std::uint64_t) { return TickInput{.brake = 1.0f}; });
  runner.run_ticks(20);
  ASSERT_EQ(game::game_mode, cgm::race_over_wait);
  runner.draw_frame("cgm-race-over");
  runner.run_ticks(820);
  EXPECT_EQ(game::game_mode, cgm::attract);
  EXPECT_EQ(runner.validation_errors(), 0u);
}

// A new user's keyboard: the default keys start the car, switch the view and brake.
TEST(CgmGeneratedRace, TheDefaultKeysDriveTheCar) {
  TempDir data{"cgm-race-data"};
  write_game_data(data.path(), GameDataGames::cgm);
  GameRunner runner({.game = 1, .data_root = data.path()});
  Application& app = runner.app();
  runner.run_ticks(20);
  cgm::setup_solo_race_entries(app);
  ASSERT_TRUE(cgm::load_solo_race_data(app));
  cgm::start_solo_race(app);
  runner.run_ticks(2020);
  ASSERT_EQ(game::game_mode, cgm::race);

  const game::CarSimRecord& car = game::car_sim_records[0];
  runner.press_key(SDL_SCANCODE_UP);
  runner.run_ticks(400);
  EXPECT_GT(car.speed, 20.0f);
  runner.press_key(SDL_SCANCODE_F1);
  runner.run_ticks(8);
  runner.release_key(SDL_SCANCODE_F1);
  runner.run_ticks(8);
  EXPECT_EQ(game::camera_mode, game::camera_bumper);
  runner.release_key(SDL_SCANCODE_UP);
  runner.press_key(SDL_SCANCODE_DOWN);
  const float fast = car.speed;
  runner.run_ticks(100);
  EXPECT_LT(car.speed, fast);
  runner.release_key(SDL_SCANCODE_DOWN);
  runner.draw_frame("cgm-race-keyboard");
  EXPECT_EQ(runner.validation_errors(), 0u);
}

} // namespace
} // namespace tvl::test
