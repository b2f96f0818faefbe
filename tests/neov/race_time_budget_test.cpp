// The newer game's race time budget: the checkpoint time a race allows beyond the start's, which a
// short race on a hard setting can leave below nothing.
#include "game/race_route.hpp"
#include "game/race_state.hpp"
#include "game/road_data.hpp"
#include "neov/car_ticks.hpp"
#include "neov/checkpoint_gates.hpp"
#include "neov/drone_setup.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tvl::neov {
namespace {

TEST(RaceTimeBudget, ABudgetBelowNothingIsClampedToNothingAndEveryOtherKeptAsWorkedOut) {
  RoadBlock* const saved_block = game::current_road_block;
  const std::int32_t saved_track = game::current_track;
  game::current_road_block = nullptr;
  int clamped = 0;
  for (std::int32_t track = 0; track < 8; ++track) {
    game::current_track = track;
    for (std::uint8_t level = 0; level < 8; ++level) {
      race_laps() = 1;
      race_difficulty() = level;
      // The budget as the route's bonuses and the setting's start time work it out.
      build_checkpoint_gates();
      const std::int32_t worked_out = game::scale_checkpoint_bonuses(1, level);
      set_up_race_route(false);
      EXPECT_EQ(game::race_time_budget.total, std::max(0, worked_out))
          << "track " << track << " level " << int{level};
      clamped += worked_out < 0 ? 1 : 0;
    }
  }
  EXPECT_GT(clamped, 0) << "some one-lap race on a hard setting works out below nothing";
  game::current_road_block = saved_block;
  game::current_track = saved_track;
}

TEST(RaceTimeBudget, EachTrackTakesItsOwnGatesTimesAndAllowances) {
  RoadBlock* const saved_block = game::current_road_block;
  const std::int32_t saved_track = game::current_track;
  game::current_road_block = nullptr;
  struct Case {
    std::int32_t track;
    std::uint8_t laps, level;
    std::int16_t gates, loop_start, finish;
    std::int32_t budget_ms;
  };
  // Budget = the gates' times over the laps - the 60 s base + the setting's allowance.
  const Case cases[] = {
      {7, 1, 0, 6, 0, 0, 6 * 45000 - 60000 + 60000},       // one lap: the first-lap times alone
      {0, 2, 1, 5, 0, 0, 2 * 5 * 10000 - 60000 + 50000},   // allowances 70, 50, ... s
      {5, 2, 2, 6, 0, 0, 84000 + 81000 - 60000 + 40000},   // first lap 84 s, later laps 81 s
      {6, 2, 0, 5, 1, 4, 104000 + 104000 - 60000 + 60000}, // laps from gate 1 round to gate 4
      {4, 3, 7, 4, 0, 0, 3 * 4 * 25000 - 60000 + 5000},    // the second allowance row
  };
  for (const Case& c : cases) {
    game::current_track = c.track;
    race_laps() = c.laps;
    race_difficulty() = c.level;
    set_up_race_route(false);
    EXPECT_EQ(game::race_checkpoints.count, c.gates) << "track " << c.track;
    EXPECT_EQ(game::race_route.loop_start, c.loop_start) << "track " << c.track;
    EXPECT_EQ(game::race_route.lap_checkpoint, c.finish) << "track " << c.track;
    EXPECT_EQ(game::race_time_budget.total, c.budget_ms) << "track " << c.track;
    // The gates' times over the race, first lap from gate 0 round to the finish, later laps from
    // the finish round to it again, add up to the budget.
    float gates_sum = 0.0f;
    std::int16_t gate = 0;
    for (std::int32_t lap = 0; lap < c.laps; ++lap) {
      do {
        gate = game::next_checkpoint_index(gate);
        const game::CheckpointRecord& r = game::race_checkpoints.checkpoints[std::size_t(gate)];
        gates_sum += lap == 0 ? r.first_lap_bonus : r.later_lap_bonus;
      } while (gate != c.finish);
    }
    EXPECT_NEAR(gates_sum, static_cast<float>(c.budget_ms), 2.0f) << "track " << c.track;
  }
  game::current_road_block = saved_block;
  game::current_track = saved_track;
}

} // namespace
} // namespace tvl::neov
