// A whole newer-game race without the program around it: the player's car and three computer cars
// on the grid of a generated stadium, ticked every 4 ms and framed every 16 ms as the game does,
// until the computer cars finish in order; the player's car runs off at the first bend and comes
// back on the track; two runs from the same grid end in the same state.
#include "game/drone_control.hpp"
#include "game/race_grouping.hpp"
#include "game/race_route.hpp"
#include "game/surface_query.hpp"
#include "game/tick_inputs.hpp"
#include "neov/drone_setup.hpp"
#include "neov/driver_analysis.hpp"
#include "neov/split_timing.hpp"
#include "race_fixture.hpp"
#include "support/drone_track.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tvl::neov {
namespace {

constexpr float node_spacing = 20.0f;
// Farther than this from the stadium's centre line a car is off the track.
constexpr float track_half_width = 40.0f;

// Distance along the stadium: the nearest centre-line node's, in steps of its spacing.
float stadium_distance(game::Vec3 scene) {
  const game::Vec3 world{scene.z, scene.x, -scene.y};
  const auto& path = game::drone_paths[0];
  float best = INFINITY;
  std::int32_t node = 0;
  for (std::int32_t n = 0; n < path.header.node_count; ++n) {
    const game::Vec3 d = path.nodes[static_cast<std::size_t>(n)].position - world;
    const float dd = d.x * d.x + d.y * d.y;
    if (dd < best) {
      best = dd;
      node = n;
    }
  }
  if (best > track_half_width * track_half_width) return off_track_distance;
  return static_cast<float>(node) * node_spacing;
}

class StadiumRace : public tvl::test::RaceTest {
protected:
  void SetUp() override {
    tvl::test::RaceTest::SetUp();
    game::surface_query = &plane_;
    tvl::test::build_stadium_paths();
    const float lap = static_cast<float>(game::drone_paths[0].header.node_count) * node_spacing;
    ProgressFile file;
    file.lap_length = lap;
    set_up_track_progress(0, file, stadium_distance);
    track_laps_options[1][0] = 1;
    track_difficulty_options[1][0] = 7;
    select_state.track = 0;
    race_missing_pedals = 0;
    game::accelerator_input = 0.0f;
    game::catch_up_enabled = 0;
    assign_solo_race_slots(3);
    build_race_grid();
    reset_car_records();
    set_up_race_route(false);
    // The first track's gates stand in its own town; on the stadium they stand at their share of
    // the centre line, in order, the first at the start line.
    const auto& centre = game::drone_paths[0];
    for (std::int16_t i = 0; i < game::race_checkpoints.count; ++i) {
      const std::int32_t node = i * centre.header.node_count / game::race_checkpoints.count;
      game::race_checkpoints.checkpoints[static_cast<std::size_t>(i)].position =
          game::to_scene(centre.nodes[static_cast<std::size_t>(node)].position);
    }
    reset_split_timing();
    reset_finish_order();
    reset_drone_routes();
    game::set_countdown(600000);
    for (std::size_t c = 0; c < 4; ++c) restart_car(mutex_, 0, c);
  }
  void TearDown() override {
    game::surface_query = nullptr;
    tvl::test::RaceTest::TearDown();
  }

  // One 4 ms tick; every fourth also the race frame.
  void tick() {
    clock_.advance_ms(4.0);
    game::advance_clocks();
    run_simulation_tick(game::clock_ticks());
    if (++ticks_ % 4 != 0) return;
    ++game::frame_counter;
    update_all_track_distances();
    update_split_timing();
    run_race_frame(mutex_, nullptr);
  }

  game::PlaneSurface plane_ = game::PlaneSurface::level(0.0f);
  std::int64_t ticks_ = 0;
};

TEST_F(StadiumRace, ComputerCarsFinishInOrderAndTheRunawayPlayerComesBack) {
  EXPECT_EQ(game::car_count, 4);
  EXPECT_EQ(game::race_simulation_running, 1);
  // The grid stands behind the start line, facing along the first straight.
  for (std::size_t c = 0; c < 4; ++c) {
    EXPECT_LT(game::car_sim_records[c].position.x, 1.0f) << c;
    EXPECT_NEAR(game::car_sim_records[c].orientation.matrix[0], 1.0f, 1e-4f) << c;
  }

  // Full throttle, wheel straight: the player's car leaves the stadium at the first bend.
  game::accelerator_input = 1.0f;
  bool player_left = false, player_back = false;
  float left_at = 0.0f;
  std::vector<float> finish_times;
  for (int t = 0; t < 60000 && finish_times.size() < 3; ++t) {
    tick();
    const game::CarSimRecord& player = game::car_sim_records[0];
    if (!player_left && player.reset_countdown >= 0) {
      player_left = true;
      left_at = car_progress[0].distance;
      game::accelerator_input = 0.0f;
    }
    if (player_left && !player_back && player.reset_countdown == -1 && player.driving == 1) {
      player_back = true;
      // Back on the centre line, no farther on than where it last ran cleanly.
      EXPECT_NE(stadium_distance(game::to_scene(player.position)), off_track_distance);
      EXPECT_LE(stadium_distance(game::to_scene(player.position)), left_at + node_spacing);
    }
    finish_times.clear();
    for (std::size_t c = 1; c < 4; ++c) {
      if (game::car_race_records[c].finished == 1)
        finish_times.push_back(game::car_race_records[c].finish_value);
    }
  }
  EXPECT_TRUE(player_left);
  EXPECT_TRUE(player_back);
  ASSERT_EQ(finish_times.size(), 3u) << "every computer car finishes its lap";
  // Places by finish time; the player who never finished is last.
  std::array<std::size_t, 4> by_place{};
  for (std::size_t c = 0; c < 4; ++c) by_place[game::car_race_records[c].race_position] = c;
  EXPECT_EQ(by_place[3], 0u);
  for (std::size_t p = 1; p < 3; ++p) {
    EXPECT_LE(game::car_race_records[by_place[p - 1]].finish_value,
              game::car_race_records[by_place[p]].finish_value);
  }
  for (std::size_t c = 1; c < 4; ++c) EXPECT_GT(game::car_race_records[c].race_time_ms, 20000) << c;
}

TEST_F(StadiumRace, TwoRunsFromTheSameGridEndInTheSameState) {
  game::accelerator_input = 0.7f;
  const auto state = [] {
    std::vector<float> v;
    for (std::size_t c = 0; c < 4; ++c) {
      const game::CarSimRecord& car = game::car_sim_records[c];
      v.insert(v.end(), {car.position.x, car.position.y, car.position.z, car.world_velocity.x,
                         car.world_velocity.y, car.engine_speed, car_progress[c].distance});
      v.insert(v.end(), car.orientation.matrix.begin(), car.orientation.matrix.end());
    }
    return v;
  };
  for (int t = 0; t < 3000; ++t) tick();
  const std::vector<float> first = state();

  TearDown();
  SetUp();
  game::accelerator_input = 0.7f;
  ticks_ = 0;
  for (int t = 0; t < 3000; ++t) tick();
  EXPECT_EQ(state(), first);
  EXPECT_GT(car_progress[1].distance, 500.0f) << "the cars raced";
}

} // namespace
} // namespace tvl::neov
