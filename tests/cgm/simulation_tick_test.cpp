// The older game's simulation tick without a running race: the computer-car schedule, the
// received states of cars other cabinets simulate, and the stopped-cars test.
#include "cgm/race_state.hpp"
#include "cgm/simulation_tick.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/shared_math.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace tvl {
namespace {

using game::car_sim_records;

// Gives a test a known start: all bytes of the car records become 0, then reset_countdown becomes
// -1 in each record. game_mode, car_count and the drone schedule keep whatever an earlier test
// left in them.
void clear_cars() {
  std::memset(static_cast<void*>(car_sim_records.data()), 0, sizeof(car_sim_records));
  for (auto& car : car_sim_records) car.reset_countdown = -1;
  cgm::remote_car_states = {};
  cgm::remote_orientations = {};
}

TEST(CgmDroneSchedule, EveryLocalComputerCarStepsOncePerFourTicksAndAtMostTwoPerTick) {
  for (std::int32_t n = 0; n <= 7; ++n) {
    SCOPED_TRACE(n);
    clear_cars();
    // The list holds cars 1 to n and leaves out car 0. The schedule row depends on the count, so
    // it has to be looked up again for each n.
    cgm::local_drone_count = n;
    for (std::int32_t k = 0; k < n; ++k)
      cgm::local_drone_list[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(k + 1);
    cgm::drone_schedule_row = cgm::drone_schedule_row_for(n);
    cgm::drone_schedule_step = 0;
    cgm::drone_schedule_cursor = 0;
    std::array<int, 8> steps{};
    std::int64_t t = 1000000;
    // The first three ticks finish the cycle a race starts in; then two whole cycles.
    for (int tick = 0; tick < 3; ++tick) cgm::update_local_drones(t += 500);
    // Eight ticks are two cycles of four, so with n = 3 cars 1 to 3 must each step twice and cars
    // 4 to 7 not at all.
    for (int tick = 0; tick < 8; ++tick) {
      t += 500;
      int this_tick = 0;
      cgm::update_local_drones(t);
      for (std::size_t car = 1; car < 8; ++car) {
        // t grows before each update, so a stamp equal to this tick's means the car stepped just
        // now and not in an earlier tick.
        if (car_sim_records[car].tick_time == game::tick_stamp(t)) {
          ++steps[car];
          ++this_tick;
        }
      }
      EXPECT_LE(this_tick, 2);
    }
    for (std::int32_t k = 1; k <= 7; ++k)
      EXPECT_EQ(steps[static_cast<std::size_t>(k)], k <= n ? 2 : 0) << "car " << k;
  }
}

TEST(CgmRemoteCars, AReceivedStateSnapsFirstThenEasesAndIsNeverAppliedToCarsSimulatedHere) {
  clear_cars();
  game::game_mode = 8;
  // All three cars get the same waiting state, but only car 1 may take it: car 0 is this cabinet's
  // own and car 2 has driven_here set.
  for (std::size_t i = 0; i < 3; ++i) car_sim_records[i].active = 1;
  car_sim_records[2].driven_here = 1;
  game::Quaternion turned{};
  game::Matrix3 yaw{0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  game::matrix_to_quaternion(yaw, turned);
  for (std::size_t i = 0; i < 3; ++i) {
    cgm::remote_car_states[i].position = {10.0f, 20.0f, -1.0f};
    cgm::remote_car_states[i].orientation = turned;
    cgm::remote_car_states[i].pending = 1;
  }
  cgm::apply_remote_car_states();
  EXPECT_EQ(car_sim_records[0].position.x, 0.0f) << "car 0 is this cabinet's own";
  EXPECT_EQ(car_sim_records[2].position.x, 0.0f) << "car 2 is simulated here";
  const game::CarSimRecord& remote = car_sim_records[1];
  EXPECT_EQ(remote.position.x, 10.0f);
  EXPECT_EQ(remote.snapshot_received, 1);
  EXPECT_EQ(cgm::remote_orientations[1].steps, 1);
  EXPECT_NEAR(remote.orientation.matrix[1], -1.0f, 1e-5f) << "the first state snaps the orientation";

  game::Quaternion straight{};
  game::matrix_to_quaternion(game::identity_matrix3, straight);
  cgm::remote_car_states[1].orientation = straight;
  // The records are not cleared in between, so car 1 still has snapshot_received at 1 and this
  // state counts as a later one.
  cgm::remote_car_states[1].pending = 1;
  cgm::apply_remote_car_states();
  EXPECT_EQ(cgm::remote_orientations[1].steps, 30) << "later states ease over 30 ticks";
}

TEST(CgmRemoteCars, AStateOlderThanTwoSecondsIsDrawnAheadAndHighAbove) {
  clear_cars();
  car_sim_records[1].active = 1;
  cgm::RemoteCarState& s = cgm::remote_car_states[1];
  s.position = {100.0f, 50.0f, -2.0f};
  s.velocity = {10.0f, -5.0f, 0.0f};
  s.time_rate = 1.0f;
  s.stamp = 0;
  cgm::extrapolate_car_poses(250000); // 2.5 s of 10 us ticks
  const game::CarSimRecord& car = car_sim_records[1];
  // The position moves ahead by only 2 s of velocity: 100 + 10 * 2 = 120 and 50 - 5 * 2 = 40,
  // where the full 2.5 s would give 125 and 37.5.
  EXPECT_EQ(car.render_position.x, 120.0f);
  EXPECT_EQ(car.render_position.y, 40.0f);
  EXPECT_EQ(car.render_position.z, 200.0f);
  EXPECT_EQ(car.render_velocity.x, 0.0f);
  cgm::extrapolate_car_poses(100000); // 1 s: moved by its velocity
  // The pose is worked out from the received state, not from the last drawn one: 100 + 10 * 1 =
  // 110.
  EXPECT_EQ(car.render_position.x, 110.0f);
}

TEST(CgmRaceEnd, OnlyHumanDriversMustHaveStopped) {
  clear_cars();
  game::car_count = 2;
  game::race_car_list[0] = 0;
  game::race_car_list[1] = 1;
  car_sim_records[0].slot_kind = 2;
  car_sim_records[1].slot_kind = 1;
  struct Case {
    float human;
    float computer;
    bool stopped;
  };
  // A computer car at speed 100 does not count, and the human's limit of 4.0 is inclusive.
  for (const Case c : {Case{3.9f, 100.0f, true}, Case{4.0f, 0.0f, true}, Case{4.1f, 0.0f, false}}) {
    car_sim_records[0].speed = c.human;
    car_sim_records[1].speed = c.computer;
    EXPECT_EQ(game::all_cars_stopped(), c.stopped) << c.human;
  }
  // The count is global, so it goes back to 0 for the tests that follow.
  game::car_count = 0;
}

} // namespace
} // namespace tvl
