// The older game's grid start when the display draws far fewer frames than the simulation ticks
// (a software-drawn window on a busy machine): the cars must stand on their grid places until the
// start, however many ticks run before the first frame of the race.
#include "app/application.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/race_state.hpp"
#include "game/car_records.hpp"
#include "game/race_state.hpp"
#include "cgm/cgm_solo_race_test.hpp"
#include "support/game_runner.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace tvl::test {
namespace {

TEST(CgmGridStart, TheFieldStandsOnItsGridThroughTheWaitWhileFramesLagFarBehindTheTicks) {
  // Four frames a second: some 50 ticks run between two frames.
  GameRunner runner({.game = 1, .frame_interval_us = 250000});
  ASSERT_NO_FATAL_FAILURE(start_solo_race_from_attract(runner, 7));
  ASSERT_EQ(game::car_count, 8u);

  std::array<game::Vec3, 8> placed{};
  for (std::size_t car = 0; car < 8; ++car) placed[car] = game::car_sim_records[car].position;
  // Past the first frames of the wait, in steps shorter than a frame.
  for (int step = 0; step < 12; ++step) {
    runner.run_ticks(25);
    ASSERT_EQ(game::game_mode, cgm::pre_race);
    for (std::size_t car = 0; car < 8; ++car) {
      const game::CarSimRecord& c = game::car_sim_records[car];
      const float moved = std::hypot(c.position.x - placed[car].x, c.position.y - placed[car].y);
      EXPECT_LT(moved, 1.0f) << "car " << car << " left its grid place by tick " << runner.ticks();
      // World z points down; the road lies at 0 and a car rests about half a foot above it.
      EXPECT_LT(c.position.z, 0.0f) << "car " << car << " sank below the road by tick " << runner.ticks();
    }
  }
}

} // namespace
} // namespace tvl::test
