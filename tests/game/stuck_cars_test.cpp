// The stuck-car check: delays by the road's reset class, the off-path reset, the start grace
// and the wrong-way arrow.
#include "game/stuck_cars.hpp"

#include "core/app_globals.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/drone_control.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace tvl::game {
namespace {

class StuckCarsTest : public ::testing::Test {
protected:
  void SetUp() override {
    active_game.store(1);
    millisecond_clock.store(300000);
    set_countdown(600000);
    millisecond_clock.fetch_add(6000);
    std::memset(static_cast<void*>(car_sim_records.data()), 0, sizeof(car_sim_records));
    car_race_records = {};
    car_count = 2;
    viewed_car = 0;
    game_mode = 8;
    demo_race = 0;
    race_ended = 0;
    time_out_coasting = false;
    no_auto_reset = false;
    human_car_count = 1;
    drone_car_list = {};
    drone_car_list.count = 1;
    drone_car_list.cars[0] = 1;
    for (std::size_t i = 0; i < 2; ++i) {
      CarSimRecord& c = car_sim_records[i];
      c.car_index = std::int16_t(i);
      c.active = 1;
      c.reset_countdown = -1;
      c.solid = 1;
      c.drone_speed_factor = 1.0f;
      c.speed = 5.0f;
      c.driven_here = i == 0 ? 0 : 1;
      car_race_records[i].route_word = 0x4000;
    }
  }
  void TearDown() override {
    active_game.store(0);
    car_race_records = {};
    game_mode = 0;
  }

  // Runs the check every 100 ms for `ms` and returns the time of the first reset of `car` (its
  // restart request raised), -1 for none.
  static std::int64_t first_reset_after(std::int64_t ms, std::uint16_t car) {
    const std::int64_t start = millisecond_clock.load();
    for (std::int64_t t = 0; t <= ms; t += 100) {
      check_stuck_cars();
      if (car_race_records[car].restart_request == 1) return millisecond_clock.load() - start;
      millisecond_clock.fetch_add(100);
    }
    return -1;
  }
};

TEST_F(StuckCarsTest, ASlowCarIsResetAfterItsDelayClass) {
  struct Case {
    std::uint16_t route_word;
    std::int64_t after;
  };
  // d = class + 1: 3, 6 and 9 s; class 3 (d = 4) restarts the mark every frame and never resets.
  const Case cases[] = {{0x0000, 3100}, {0x0100, 6100}, {0x0200, 9100}, {0x0300, -1}};
  for (const Case& c : cases) {
    car_sim_records[1].race_mark = 0;
    car_race_records[1].restart_request = 0;
    car_race_records[1].route_word = c.route_word | 0x4000;
    EXPECT_EQ(first_reset_after(12000, 1), c.after) << c.route_word;
  }
  // A reset car stays out of the check until the reset machinery clears its request.
  car_race_records[1].restart_request = 0;
  car_race_records[1].route_word = 0x4000;
  car_sim_records[1].race_mark = 0;
  EXPECT_EQ(first_reset_after(3100, 1), 3100);
  EXPECT_EQ(car_sim_records[1].race_mark, 0);
  for (int frame = 0; frame < 100; ++frame) check_stuck_cars();
  EXPECT_EQ(car_sim_records[1].race_mark, 0);
}

TEST_F(StuckCarsTest, AnOffPathCarIsResetAtOnceButNotDuringTheStartGrace) {
  car_race_records[1].route_word = 0x0300 | 0x4000;
  car_sim_records[1].speed = 80.0f;
  car_sim_records[1].off_path = 1;
  set_countdown(600000);
  millisecond_clock.fetch_add(4999);
  check_stuck_cars();
  EXPECT_EQ(car_race_records[1].restart_request, 0);
  millisecond_clock.fetch_add(1);
  check_stuck_cars();
  EXPECT_EQ(car_race_records[1].restart_request, 1);
  // A car of another cabinet, a fast car on its path and a finished car are left alone.
  car_race_records[1].restart_request = 0;
  car_sim_records[1].driven_here = 0;
  check_stuck_cars();
  EXPECT_EQ(car_race_records[1].restart_request, 0);
  car_sim_records[1].driven_here = 1;
  car_sim_records[1].off_path = 0;
  check_stuck_cars();
  EXPECT_EQ(car_race_records[1].restart_request, 0);
  car_sim_records[1].speed = 5.0f;
  car_race_records[1].finished = 1;
  EXPECT_EQ(first_reset_after(4000, 1), -1);
}

TEST_F(StuckCarsTest, TheNewerGameLeavesCarsAloneWhileTheNoResetCheatIsOn) {
  active_game.store(2);
  car_sim_records[1].off_path = 1;
  no_auto_reset = true;
  check_stuck_cars();
  EXPECT_EQ(car_race_records[1].restart_request, 0);
  // Nor while the clutch is held down.
  no_auto_reset = false;
  latched_clutch_pedal = 0.8f;
  check_stuck_cars();
  EXPECT_EQ(car_race_records[1].restart_request, 0);
  latched_clutch_pedal = 0.0f;
  check_stuck_cars();
  EXPECT_EQ(car_race_records[1].restart_request, 1);
}

TEST_F(StuckCarsTest, TheWrongWayArrowPointsBackAlongThePathAfterHalfASecond) {
  drone_paths = {};
  for (int k = 0; k < 20; ++k) drone_paths[0].nodes[std::size_t(k)].position = {20.0f * float(k), 0.0f, 0.0f};
  CarRaceRecord& race = car_race_records[0];
  race.route_word = 0;
  race.max_track_distance = 500.0f;
  race.track_distance = 400.0f;
  race.path_follower.node = 5;
  // The car at node 5 faces back down the path (-x): node 10 lies right behind it.
  race.position = to_scene(Vec3{100.0f, 0.0f, 0.0f});
  race.orientation = to_scene(Matrix3{-1, 0, 0, 0, -1, 0, 0, 0, 1});
  check_stuck_cars();
  EXPECT_EQ(route_heading_error, 0.0f);
  millisecond_clock.fetch_add(501);
  check_stuck_cars();
  EXPECT_NEAR(std::fabs(route_heading_error), std::numbers::pi_v<float>, 1e-3f);
  // Going forward again clears it; the suppressing road bit keeps it off.
  race.track_distance = 600.0f;
  check_stuck_cars();
  EXPECT_EQ(route_heading_error, 0.0f);
  EXPECT_EQ(race.max_track_distance, 600.0f);
  race.track_distance = 100.0f;
  race.route_word = 0x4000;
  millisecond_clock.fetch_add(1000);
  check_stuck_cars();
  check_stuck_cars();
  EXPECT_EQ(route_heading_error, 0.0f);
}

} // namespace
} // namespace tvl::game
