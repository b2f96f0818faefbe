// Seven computer cars race on a generated oval through the shared car dynamics: they leave the
// grid, follow their preferred lanes, lap, their race distances grow and the positions follow.
#include "support/drone_race.hpp"

#include "cgm/race_distance.hpp"
#include "cgm/race_over_screen.hpp"
#include "game/drone_control.hpp"
#include "game/time_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace tvl::cgm {
namespace {

using test::DroneRace;

// Long enough for every car to finish its first lap of the 2450-foot oval.
constexpr int race_ticks = 10000;

TEST(DroneRace, SevenComputerCarsLapTheOvalOnTheirLanesWithDistancesAndPositionsInStep) {
  DroneRace race;
  ASSERT_GT(lap_length, 2000.0f);
  std::array<float, 8> previous{};
  std::array<std::int8_t, 8> previous_lap{};
  std::array<bool, 8> on_preferred{};
  for (std::size_t i = 1; i <= 7; ++i) previous[i] = game::car_race_records[i].track_distance;
  const float start_x = game::car_sim_records[1].position.x;

  for (int t = 0; t < race_ticks; ++t) {
    race.tick();
    if (race.ticks() % DroneRace::ticks_per_frame != 0) continue;
    for (std::size_t i = 1; i <= 7; ++i) {
      const game::CarRaceRecord& r = game::car_race_records[i];
      // Distances only fall back by the small slack of a car weaving on its segment, never by
      // a lap, except when the lap count itself steps.
      if (r.lap == previous_lap[i]) {
        EXPECT_GE(r.track_distance, previous[i] - 3.0f) << "car " << i << " tick " << t;
      }
      previous[i] = r.track_distance;
      previous_lap[i] = r.lap;
      const game::DronePathFollower& f = game::drone_followers[i];
      if (f.path == f.preferred_path && f.path == 1) on_preferred[i] = true;
    }
    // Positions order the cars by race distance, greatest first.
    std::array<std::size_t, 8> by_position{};
    for (std::size_t i = 0; i < 8; ++i) by_position[game::car_race_records[i].race_position] = i;
    for (std::size_t p = 1; p < 8; ++p)
      ASSERT_GE(game::car_race_records[by_position[p - 1]].track_distance,
                game::car_race_records[by_position[p]].track_distance);
  }

  for (std::size_t i = 1; i <= 7; ++i) {
    const game::CarRaceRecord& r = game::car_race_records[i];
    const game::CarSimRecord& car = game::car_sim_records[i];
    EXPECT_GE(r.lap, 1) << "car " << i;
    EXPECT_GT(r.track_distance, lap_length) << "car " << i;
    EXPECT_EQ(car.crashed, 0) << "car " << i;
    EXPECT_LT(std::fabs(game::drone_followers[i].lateral), 20.0f) << "car " << i;
    // Preferred lanes alternate 0, 1, 0, ...: the cars given lane 1 took it at a junction.
    if (game::drone_followers[i].preferred_path == 1) {
      EXPECT_TRUE(on_preferred[i]) << "car " << i;
    }
  }
  EXPECT_NE(game::car_sim_records[1].position.x, start_x);
  // The human car never moved, so it is last.
  EXPECT_EQ(game::car_race_records[0].race_position, 7);
}

TEST(DroneRace, TwoRunsFromTheSameGridEndInTheSameState) {
  std::uint64_t hashes[2] = {};
  for (std::uint64_t& h : hashes) {
    DroneRace race;
    for (int t = 0; t < 3000; ++t) race.tick();
    h = test::CarPhysicsRig::records_hash();
  }
  EXPECT_EQ(hashes[0], hashes[1]);
}

TEST(DroneRace, TheNewerGamesComputerCarsLapTheOvalThroughItsOwnCarDynamics) {
  DroneRace race({.newer = true});
  for (int t = 0; t < 12000; ++t) race.tick();
  for (std::size_t i = 1; i <= 7; ++i) {
    EXPECT_GE(game::car_race_records[i].lap, 1) << "car " << i;
    EXPECT_EQ(game::car_sim_records[i].crashed, 0) << "car " << i;
    EXPECT_LT(std::fabs(game::drone_followers[i].lateral), 20.0f) << "car " << i;
  }
}

int race_over_calls = 0;

TEST(DroneRace, TheLeadingCarPassesItsCheckpointsInOrderEarnsTheirBonusesAndFinishes) {
  DroneRace race({.with_route = true, .laps = 2});
  race_over_calls = 0;
  race_route_hooks.show_race_over_screen = [](bool) { ++race_over_calls; };
  const std::uint32_t length = game::countdown_length_ms;
  std::vector<std::int16_t> passed;
  std::uint32_t length_before_finish = 0;
  for (int t = 0; t < 30000 && game::car_race_records[0].finished == 0; ++t) {
    length_before_finish = game::countdown_length_ms;
    race.tick();
    const std::int16_t last = game::car_sim_records[0].last_checkpoint;
    if (passed.empty() ? last != 0 : last != passed.back()) passed.push_back(last);
  }
  const std::vector<std::int16_t> in_order{1, 2, 3, 0, 1, 2, 3, 0};
  EXPECT_EQ(passed, in_order);
  EXPECT_EQ(game::car_sim_records[0].checkpoint_lap, 2);
  EXPECT_EQ(game::car_race_records[0].finished, 1);
  EXPECT_GT(game::car_race_records[0].finish_value, 30000u);
  EXPECT_EQ(game::car_race_records[0].race_time_ms, 0);
  EXPECT_EQ(race_over_calls, 1);
  // The race-over screen prints the finish time, not the cleared running time.
  game::viewed_car = 0;
  std::array<char, 9> finish{};
  game::format_time_digits(static_cast<std::int32_t>(game::car_race_records[0].finish_value), finish, 1);
  EXPECT_EQ(cgm::race_over_time_text(), finish);
  EXPECT_NE(std::string(finish.data()), "00:00.00");
  // Every checkpoint but the finish paid its bonus into the countdown, scaled to the race's
  // total: S = 30 + 10 + 24 s, total 8 + 64 - 60 + 30 = 42 s, so each bonus x 42 / 64, whole
  // ms: 4 x 6562 + 3 x 5250.
  EXPECT_EQ(game::race_time_budget.total, 42000);
  EXPECT_EQ(game::race_time_budget.awarded, 4 * 6562 + 3 * 5250);
  EXPECT_EQ(length_before_finish, length + std::uint32_t(game::race_time_budget.awarded));
  EXPECT_EQ(bonus_checkpoint, 0);
  EXPECT_EQ(bonus_lap, 1);
  // The computer cars count their laps at the same checkpoints.
  for (std::size_t i = 1; i <= 7; ++i) EXPECT_GE(game::car_sim_records[i].checkpoint_lap, 1) << i;
}

} // namespace
} // namespace tvl::cgm
