// Grouping of the computer cars around the humans: start spread, target positions, pairing and
// the speed and time-scale factors of a standing worked out by hand.
#include "game/race_grouping.hpp"

#include "core/app_globals.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/drone_control.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace tvl::game {
namespace {

class RaceGroupingTest : public ::testing::Test {
protected:
  void SetUp() override {
    active_game.store(1);
    millisecond_clock.store(500000);
    std::memset(static_cast<void*>(car_sim_records.data()), 0, sizeof(car_sim_records));
    car_race_records = {};
    car_count = 8;
    current_track = 1;
    final_lap_notice = 0;
    race_ended = 0;
    time_out_coasting = false;
    drone_paths = {};
    drone_path_list = {};
    for (std::size_t i = 0; i < 8; ++i) {
      CarSimRecord& c = car_sim_records[i];
      c.car_index = std::int16_t(i);
      c.slot_kind = 1;
      c.driven_here = 1;
      c.active = 1;
      c.group_factor = 1.0f;
      c.drone_speed_factor = 1.0f;
      // Far apart unless a test moves them.
      car_race_records[i].position = {0.0f, 0.0f, 1000.0f * float(i)};
    }
    make_human(0);
  }
  void TearDown() override {
    active_game.store(0);
    car_race_records = {};
  }

  static void make_human(std::size_t slot) {
    car_sim_records[slot].slot_kind = 2;
    car_sim_records[slot].driven_here = 0;
  }
  // Slots in race order with their race distances.
  static void standing(const std::array<std::size_t, 8>& order, const std::array<float, 8>& distance) {
    for (std::size_t p = 0; p < 8; ++p) {
      car_race_records[order[p]].race_position = std::uint8_t(p);
      car_race_records[order[p]].track_distance = distance[p];
    }
  }
  static void racing_for(std::int32_t ms) {
    set_countdown(600000);
    millisecond_clock.fetch_add(ms);
  }
};

TEST_F(RaceGroupingTest, ComputerCarsSpreadOutOverTheFirstFiveSeconds) {
  standing({0, 1, 2, 3, 4, 5, 6, 7}, {});
  racing_for(4999);
  assign_drone_targets();
  for (std::size_t slot = 1; slot < 8; ++slot) {
    EXPECT_FLOAT_EQ(car_sim_records[slot].group_factor, float(0.98 + 0.02 * double(7 - slot))) << slot;
    EXPECT_EQ(car_race_records[slot].weight_row, std::int16_t(slot - 1));
  }
}

TEST_F(RaceGroupingTest, OneHumanGathersItsNearestUncrowdedNeighbourAndTwoOnTrackZero) {
  standing({1, 2, 0, 3, 4, 5, 6, 7}, {900, 850, 800, 790, 700, 600, 500, 400});
  car_race_records[0].position = {0, 0, 0};
  car_race_records[2].position = {0, 0, 50};
  car_race_records[3].position = {0, 0, -10};
  racing_for(6000);
  for (std::int32_t track : {1, 0}) {
    current_track = track;
    assign_drone_targets();
    for (std::size_t slot = 1; slot < 8; ++slot) EXPECT_EQ(car_race_records[slot].target_position, 2);
    // The car behind is nearer, so it goes with the human; on track 0 the car ahead too.
    EXPECT_EQ(car_sim_records[3].target_car, 0);
    EXPECT_EQ(car_sim_records[2].target_car, track == 0 ? 0 : 2);
    EXPECT_EQ(car_sim_records[1].target_car, 1);
  }
}

TEST_F(RaceGroupingTest, TwoHumansCloseTogetherGetNoAccompanyingCar) {
  make_human(3);
  standing({1, 0, 3, 2, 4, 5, 6, 7}, {900, 850, 840, 790, 700, 600, 500, 400});
  car_race_records[0].position = {0, 0, 0};
  car_race_records[3].position = {0, 0, 60};
  racing_for(6000);
  assign_drone_targets();
  for (std::size_t slot : {1, 2, 4}) EXPECT_EQ(car_sim_records[slot].target_car, std::int16_t(slot));
  // Six computer cars over two humans: three behind each, in race order.
  EXPECT_EQ(car_race_records[1].target_position, 1);
  EXPECT_EQ(car_race_records[4].target_position, 1);
  EXPECT_EQ(car_race_records[5].target_position, 2);
  EXPECT_EQ(car_race_records[7].target_position, 2);
}

TEST_F(RaceGroupingTest, FactorsOfAStandingMatchTheFormulas) {
  // Race order by slot: 1, 2, 3, human 0, 4, 5, 6, 7. The human's neighbours are slots 3 (50
  // away) and 4 (10 away): slot 4 accompanies it. All seven take the human's position 3.
  standing({1, 2, 3, 0, 4, 5, 6, 7}, {1000, 900, 850, 800, 790, 600, 580, 200});
  car_race_records[0].position = {0, 0, 0};
  car_race_records[3].position = {0, 0, 50};
  car_race_records[4].position = {0, 0, -10};
  racing_for(6000);
  // Enough frames for every factor to arrive in its 0.01 steps.
  for (int frame = 0; frame < 100; ++frame) assign_drone_targets();
  ASSERT_EQ(car_sim_records[4].target_car, 0);

  const double f = 3.0 / 7.0;
  auto g = [f](double e) { return 1.0 - (0.02 + 0.039999999999999994 * f) * e; };
  auto h = [f](double e) { return 1.0 - 0.040000000000000036 * f - (0.02 + 0.030000000000000002 * f) * e; };
  auto l = [f](double e) { return 1.1 - 0.10000000000000009 * f - (0.05 + 0.09999999999999999 * f) * e; };
  auto m = [f](double e) { return 0.9 - (0.1 + 0.5 * f) * e; };
  struct Expected {
    std::size_t slot;
    double speed;
    double time_scale;
  };
  const double e1 = 1.0 / 7.0, e5 = 5.0 / 7.0, e6 = 6.0 / 7.0;
  const Expected cases[] = {
      // Leader 100 ahead of the second: halfway from g (200 ahead) to l (level).
      {1, h(0), g(0) + (l(0) - g(0)) * 0.5},
      // Between, a = -100, b = 50, mean -25 < 0: from g at a = -75 to l at -200.
      {2, h(e1), g(e1) + (l(e1) - g(e1)) * 0.2},
      // Between, a = -50, b = 50, mean 0: u from h at b = 50 toward m at 200, at its start.
      {3, h(2.0 / 7.0), g(2.0 / 7.0)},
      // With the human, 10 behind it.
      {4, h(4.0 / 7.0), g(4.0 / 7.0)},
      // a = -190, b = 20: more humans ahead than level or behind, so by a as the last car does.
      {5, h(e5), g(e5) + (l(e5) - g(e5)) * 40.0 / 150.0},
      // a = -20, b = 380: by a, from h at -150 to m at 0.
      {6, h(e6) + (m(e6) - h(e6)) * 130.0 / 150.0, g(e6)},
      // Last, 380 behind: the far end, 1.2 x l.
      {7, h(1.0), 1.2 * l(1.0)},
  };
  for (const Expected& c : cases) {
    EXPECT_NEAR(car_sim_records[c.slot].drone_speed_factor, c.speed, 1e-5) << c.slot;
    EXPECT_NEAR(car_sim_records[c.slot].group_factor, c.time_scale, 1e-5) << c.slot;
  }
  // Humans' factors are not touched; a race that ended runs every car at its neutral time scale.
  EXPECT_EQ(car_sim_records[0].group_factor, 1.0f);
  race_ended = 1;
  for (int frame = 0; frame < 100; ++frame) assign_drone_targets();
  EXPECT_NEAR(car_sim_records[7].group_factor, g(1.0), 1e-5);
}

TEST_F(RaceGroupingTest, FactorsMoveAtMostOneHundredthAFrame) {
  standing({1, 0, 2, 3, 4, 5, 6, 7}, {2000, 800, 790, 700, 600, 500, 400, 300});
  racing_for(6000);
  car_sim_records[1].drone_speed_factor = 1.0f;
  assign_drone_targets();
  EXPECT_NEAR(car_sim_records[1].drone_speed_factor, 0.99f, 1e-6f);
  assign_drone_targets();
  EXPECT_NEAR(car_sim_records[1].drone_speed_factor, 0.98f, 1e-6f);
}

TEST_F(RaceGroupingTest, InterpolationHoldsItsEndValues) {
  EXPECT_DOUBLE_EQ(interpolate_clamped(0, 10, 1, 2, 5), 1.5);
  EXPECT_DOUBLE_EQ(interpolate_clamped(10, 0, 1, 2, 5), 1.5);
  EXPECT_DOUBLE_EQ(interpolate_clamped(0, 10, 1, 2, -5), 1.0);
  EXPECT_DOUBLE_EQ(interpolate_clamped(0, 10, 1, 2, 50), 2.0);
  EXPECT_DOUBLE_EQ(interpolate_clamped(3, 3.0005, 1, 2, 50), 1.5);
}

TEST_F(RaceGroupingTest, TheCatchUpResetTouchesCarZeroAndTheCarsDrivenHere) {
  for (auto& c : car_sim_records) c.catch_up_factor = 1.2f;
  car_sim_records[3].driven_here = 0;
  reset_catchup_factors();
  EXPECT_EQ(car_sim_records[0].catch_up_factor, 1.0f);
  EXPECT_EQ(car_sim_records[1].catch_up_factor, 1.0f);
  EXPECT_EQ(car_sim_records[3].catch_up_factor, 1.2f);
}

} // namespace
} // namespace tvl::game
