// The driving tick's rules: step length, controls, crash and bump tests, speed cap, the locked
// rear axle and the reset glide.
#include "game/game_clock.hpp"
#include "game/shared_math.hpp"
#include "support/car_physics_rig.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tvl::game {
namespace {

using test::CarPhysicsRig;

TEST(CarStep, StepIsClampedAndScaled) {
  CarPhysicsRig rig(false);
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f});
  car.tick_time = 1000;
  set_car_step(car, 1000 + 100000); // the thread stalled for a second
  EXPECT_FLOAT_EQ(car.step, 0.1f);
  set_car_step(car, car.tick_time); // the same tick time again
  EXPECT_FLOAT_EQ(car.step, 0.001f);
  car.catch_up_factor = 0.5f;
  set_car_step(car, car.tick_time + 500);
  EXPECT_FLOAT_EQ(car.step, 0.0025f);
}

// A session longer than the 32-bit tick stamp holds (2^31 ticks of 10 µs, about six hours)
// keeps the true step across the wrap and after it.
TEST(CarStep, StepStaysRightPastTheTickStampWrap) {
  CarPhysicsRig rig(true);
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f});
  for (const std::int64_t start :
       {(std::int64_t{1} << 31) - 1000, (std::int64_t{1} << 32) - 1000, std::int64_t{30} * 3600 * 100000}) {
    std::int64_t t = start;
    set_car_step(car, t);
    for (int i = 0; i < 5; ++i) {
      t += 400;
      set_car_step(car, t);
      EXPECT_FLOAT_EQ(car.step, 0.004f) << start << " tick " << i;
    }
  }
}

// Time-scale factors a race set-up has not written (0) or a NaN never give a zero or NaN step,
// and a step that never went through the clock never reaches the integration as 0.
TEST(CarStep, UnsetOrBrokenFactorsNeverGiveAZeroOrNanStep) {
  CarPhysicsRig rig(true);
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float catch_up, group;
  };
  for (const Case c : {Case{0.0f, 0.0f}, Case{nan, 1.0f}, Case{1.0f, inf}, Case{-1.0f, 1.0f}}) {
    car.catch_up_factor = c.catch_up;
    car.group_factor = c.group;
    set_car_step(car, car.tick_time + 400);
    EXPECT_FLOAT_EQ(car.step, 0.004f) << c.catch_up << " " << c.group;
    apply_car_controls(car, CarRules::newer);
    EXPECT_FLOAT_EQ(car.dt, 0.004f);
    EXPECT_TRUE(std::isfinite(car.inv_dt));
  }
  for (const float step : {0.0f, nan, -0.004f}) {
    car.step = step;
    apply_car_controls(car, CarRules::older);
    EXPECT_GT(car.dt, 0.0f) << step;
    EXPECT_TRUE(std::isfinite(car.inv_dt)) << step;
  }
  // A fresh record starts unscaled.
  EXPECT_EQ(CarSimRecord{}.catch_up_factor, 1.0f);
  EXPECT_EQ(CarSimRecord{}.group_factor, 1.0f);
}

TEST(CarControls, BrakeBlendPreRaceAndGearRange) {
  CarPhysicsRig rig(true);
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f});
  // A finished car's brake closes at the same rate whatever the tick: 0.99^200 left after 1 s.
  for (const float step : {0.004f, 0.02f}) {
    car.brake = 0.0f;
    car_race_records[0].finished = 1;
    for (int i = 0; i < static_cast<int>(1.0f / step + 0.5f); ++i) {
      car.step = step;
      apply_car_controls(car, CarRules::newer);
    }
    EXPECT_NEAR(1.0f - car.brake, std::pow(0.99, 200.0), 1e-4) << step;
    EXPECT_EQ(car.accelerator, 0.0f);
  }
  car_race_records[0].finished = 0;
  car.step = 0.004f;
  car.brake_input = 4060; // 0.991 jumps to 1
  apply_car_controls(car, CarRules::newer);
  EXPECT_EQ(car.brake, 1.0f);

  car.automatic_input = 0;
  struct Case {
    std::int16_t input, gear;
  };
  for (const Case c : {Case{5, 0}, Case{-7, 0}, Case{4, 4}, Case{-6, -6}}) {
    car.gear_input = c.input;
    apply_car_controls(car, CarRules::older);
    EXPECT_EQ(car.gear, c.gear) << c.input;
  }
  game_mode = 14;
  car.gear_input = 2;
  apply_car_controls(car, CarRules::older);
  EXPECT_EQ(car.gear, 0);
  EXPECT_EQ(car.clutch, 1.0f);
  EXPECT_EQ(car.brake, 1.0f);
  game_mode = 8;
}

TEST(CarCrash, BumpScanGivesLevelAndDirection) {
  CarPhysicsRig rig(false);
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f});
  struct Case {
    std::array<float, 4> compression;
    std::int32_t level;
    std::int16_t direction;
  };
  for (const Case& c : {Case{{1.0f, 2.0f, 0.5f, 0.5f}, 3, 0}, Case{{1.5f, 1.4f, 0.5f, 0.5f}, 2, 64},
                        Case{{0.5f, 0.5f, 1.0f, 1.0f}, 1, 192}, Case{{0.5f, 0.5f, 0.5f, 0.5f}, 0, 0}}) {
    car.suspension_compression = c.compression;
    car.bump_level = 0;
    car.bump_level_heard = 0;
    check_car_crash(car, CarRules::older);
    EXPECT_EQ(car.bump_level, c.level);
    EXPECT_EQ(car.bump_direction, c.direction);
  }
}

// A car on its roof with all four wheels on the ground crashes; with a wheel free it does not;
// crash immunity protects car slot 0 only.
TEST(CarCrash, UpsideDownNeedsAllWheelsDownAndImmunityIsForTheFirstSlot) {
  CarPhysicsRig rig(true);
  for (std::size_t slot : {0u, 1u}) {
    CarSimRecord& car = rig.place(slot, {0.0f, slot * 20.0f, -0.75f});
    car.orientation.matrix = {1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, -1.0f};
    car.surface_kind = {5, 5, 5, 5};
    car.crash_force_limit = 1000000;
    crash_immunity = true;
    check_car_crash(car, CarRules::newer);
    EXPECT_EQ(car.upside_down, 1);
    EXPECT_EQ(car.crashed, slot == 0 ? 0 : 1) << slot;
    EXPECT_EQ(car.flags & 0xC00000u, 0x400000u);
    crash_immunity = false;
    car.crashed = 0;
    car.surface_kind[3] = 6;
    check_car_crash(car, CarRules::newer);
    EXPECT_EQ(car.upside_down, 0);
    EXPECT_EQ(car.crashed, 0);
  }
}

TEST(CarBody, SpeedIsCappedAndTheLockedRearAxleBlends) {
  CarPhysicsRig rig(true);
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f});
  car.dt = 0.004f;
  car.velocity = {1001.0f, 0.0f, 0.0f};
  car.linear_accel = {};
  car.angular_accel = {};
  integrate_velocities(car);
  EXPECT_FLOAT_EQ(car.velocity.x, 1000.0f);
  EXPECT_FLOAT_EQ(car.speed, 1000.0f);

  // Newer game, wheel 3 in the air, positive mean: wheel 2's force goes, wheel 3 keeps the blend.
  car.rear_force_blend = 0.5f;
  car.surface_kind = {5, 5, 5, 6};
  car.tyre_force[2].x = 300.0f;
  car.tyre_force[3].x = 100.0f;
  sum_forces(car, CarRules::newer);
  EXPECT_EQ(car.tyre_force[2].x, 0.0f);
  EXPECT_FLOAT_EQ(car.tyre_force[3].x, 150.0f);
  // Older game: both take the mean.
  car.tyre_force[2].x = 300.0f;
  car.tyre_force[3].x = 100.0f;
  sum_forces(car, CarRules::older);
  EXPECT_FLOAT_EQ(car.tyre_force[2].x, 200.0f);
  EXPECT_FLOAT_EQ(car.tyre_force[3].x, 200.0f);
}

TEST(CarBody, LargePositionResidualFoldsIntoTheBaseWithoutAJump) {
  CarPhysicsRig rig(false);
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f});
  car.dt = 0.1f;
  car.velocity = {60.0f, 0.0f, 0.0f};
  car.linear_accel = {};
  float before = car.position.x;
  for (int i = 0; i < 2; ++i) {
    integrate_body(car);
    EXPECT_NEAR(car.position.x - before, 6.0f, 1e-4f);
    before = car.position.x;
  }
  EXPECT_EQ(car.position_accumulator[0].residual, 0.0f) << "folded after passing 10 ft";
}

// The glide follows the first-half curve up to 749 ms, the second half from 750 ms, still moves
// at 1500 ms and ends at 1501 ms.
TEST(CarReset, GlidePhases) {
  CarPhysicsRig rig(false);
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f});
  car.reset_position = {0.0f, 0.0f, 0.0f};
  car.respawn_position = {1500.0f, 0.0f, 0.0f};
  car.glide_rotation_from = {1.0f, 0.0f, 0.0f, 0.0f};
  car.glide_rotation_to = {1.0f, 0.0f, 0.0f, 0.0f};
  const auto at = [&car](std::int32_t e) {
    car.reset_countdown = 0;
    car.reset_started_ms = static_cast<std::int32_t>(millisecond_clock.load()) - e;
    glide_car_to_reset(car, CarRules::older);
    return car.position;
  };
  // Apex: midway, raised by min(100, 1500 / 8).
  EXPECT_NEAR(at(749).x, 750.0f * (2.0f * 749.0f * 749.0f / 1500.0f) / 750.0f, 0.01f);
  EXPECT_NEAR(at(750).x, 750.0f, 1e-3f);
  EXPECT_NEAR(at(750).z, -100.0f, 1e-3f);
  EXPECT_NEAR(at(1500).x, 1500.0f, 1e-3f);
  EXPECT_EQ(car.reset_countdown, 1);
  car.position = {};
  at(1501);
  EXPECT_EQ(car.reset_countdown, -2);
  EXPECT_EQ(car.position, Vec3{});
}

} // namespace
} // namespace tvl::game
