// The newer game's race time budget: the checkpoint time a race allows beyond the start's, which a
// short race on a hard setting can leave below nothing.
#include "game/race_route.hpp"
#include "game/race_state.hpp"
#include "game/road_data.hpp"
#include "neov/car_ticks.hpp"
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
      game::setup_track_checkpoints(static_cast<std::size_t>(track), false);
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

} // namespace
} // namespace tvl::neov
