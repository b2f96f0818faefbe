// A whole newer-game race through the program: booted on the generated data set, a player starts
// from the attract mode, chooses the first track and the automatic through the select screens'
// requests, the race loads, counts down, is driven round its lap by a scripted wheel and pedals
// against seven computer cars, finishes, shows its results and returns to the attract mode; the
// result reaches the fast-time tables. Screenshots at the grid, mid-race and the results.
#include "app/application.hpp"
#include "game/camera_control.hpp"
#include "game/car_records.hpp"
#include "game/race_state.hpp"
#include "neov/car_ticks.hpp"
#include "neov/game_modes.hpp"
#include "neov/race_camera.hpp"
#include "neov/race_finish.hpp"
#include "neov/race_seams.hpp"
#include "neov/track_progress.hpp"
#include "support/game_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace tvl::test {
namespace {

// The generated first track is a circle of radius 400 about the origin (world axes), driven
// counter-clockwise; the script aims the wheel at a point of the circle 60 ft ahead of the car.
TickInput drive_round_the_ring(std::uint64_t) {
  TickInput input;
  const game::CarSimRecord& car = game::car_sim_records[0];
  const game::Vec3 p = car.position;
  const float angle = std::atan2(p.y, p.x) + 60.0f / 400.0f;
  const game::Vec3 target{400.0f * std::cos(angle), 400.0f * std::sin(angle), p.z};
  const game::Matrix3& m = car.orientation.matrix;
  const game::Vec3 d = target - p;
  // Body axes: x forward, y right.
  const float ahead = d.x * m[0] + d.y * m[3] + d.z * m[6];
  const float right = d.x * m[1] + d.y * m[4] + d.z * m[7];
  input.steering = std::clamp(2.5f * std::atan2(right, ahead), -1.0f, 1.0f);
  input.accelerator = car.speedometer < 55.0f ? 0.8f : 0.2f;
  return input;
}

class NewerGameRace : public ::testing::Test {
protected:
  GameRunner runner_{{.game = 2}};
  std::vector<std::uint16_t> modes_;

  void SetUp() override {
    runner_.set_after_tick([this](std::uint64_t) {
      if (modes_.empty() || modes_.back() != game::game_mode) modes_.push_back(game::game_mode);
    });
  }

  // Runs ticks (with the script) until `done` holds, at most `limit` ticks.
  bool run_until(const std::function<bool()>& done, std::uint64_t limit, const InputScript& script = {}) {
    for (std::uint64_t n = 0; n < limit; n += 25) {
      if (done()) return true;
      runner_.run_ticks(25, script);
    }
    return done();
  }
};

TEST_F(NewerGameRace, StartedFromTheAttractModeDrivenFinishedAndBackToTheAttractMode) {
  EXPECT_EQ(game::game_mode, neov::mode_attract);
  runner_.run_ticks(10);
  // One lap, so the run stays short.
  neov::track_laps_options[1][0] = 1;
  neov::request_player_start();
  neov::request_track(0);
  neov::request_transmission(true);
  // The race's assets load on the upload thread in wall time: give it that while the test clock
  // stands, then run on.
  ASSERT_TRUE(run_until(
      [] {
        if (game::game_mode == neov::mode_load_race)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return game::game_mode == neov::mode_pre_race;
      },
      40000));
  EXPECT_EQ(game::car_count, 8);
  EXPECT_EQ(game::current_track, 0);
  runner_.run_ticks(100);
  for (std::size_t c = 0; c < 8; ++c) EXPECT_GE(game::car_race_records[c].body_node, 0) << c;
  runner_.draw_frame("newer-race-grid");

  ASSERT_TRUE(run_until([] { return game::game_mode == neov::mode_race; }, 2000));
  // Cars on the grid stand on the track, not beyond it.
  EXPECT_NE(neov::track_distance_at(game::car_race_records[0].position), neov::off_track_distance);
  runner_.run_ticks(2500, drive_round_the_ring);
  EXPECT_GT(neov::car_progress[0].distance, 300.0f) << "the player's car drove on along the track";
  EXPECT_GT(neov::car_progress[1].distance, 300.0f) << "the computer cars drove too";
  // The start swoop has handed over to the chase camera, which looks at the player's car from
  // behind and above.
  EXPECT_EQ(neov::camera_view, neov::view_chase);
  const game::ScreenPoint in_view = game::project_to_screen(game::car_race_records[0].position);
  EXPECT_GT(in_view.camera_space.z, 5.0f);
  EXPECT_LT(std::abs(in_view.camera_space.x), 3.0f);
  EXPECT_LT(std::abs(in_view.camera_space.y), 3.0f);
  EXPECT_GT(game::camera_position.y, game::car_race_records[0].position.y + 3.0f)
      << "the camera sits above the car";
  runner_.draw_frame("newer-race-mid-race");

  ASSERT_TRUE(run_until([] { return game::game_mode == neov::mode_results; }, 60000, drive_round_the_ring));
  EXPECT_NE(game::car_race_records[0].race_time_ms, 0) << "the player finished the lap";
  EXPECT_EQ(neov::race_result.race_time, game::car_race_records[0].race_time_ms);
  EXPECT_GT(neov::race_result.race_miles + neov::race_result.total_miles, -1);
  runner_.draw_frame("newer-race-results");

  ASSERT_TRUE(run_until([] { return game::game_mode == neov::mode_attract; }, 3000));
  EXPECT_EQ(neov::race_ran, 0);
  EXPECT_EQ(neov::pending_attract_step, 17);
  const std::vector<std::uint16_t> expected{
      neov::mode_attract,  neov::mode_track_select, neov::mode_car_select, neov::mode_load_race,
      neov::mode_pre_race, neov::mode_race,         neov::mode_results,    neov::mode_attract};
  // Modes that last one frame (link join, start race, race over) pass between two ticks.
  std::vector<std::uint16_t> seen;
  for (const std::uint16_t m : modes_) {
    if (m != neov::mode_link_join && m != neov::mode_start_race && m != neov::mode_race_over)
      seen.push_back(m);
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(runner_.validation_errors(), 0u);
}

} // namespace
} // namespace tvl::test
