// The shared pieces of the car physics: tyre curve, engine torque tables, clutch, gear shifting,
// car-to-car contacts and damage.
#include "support/car_physics_rig.hpp"
#include "game/car_collisions.hpp"
#include "game/drivetrain.hpp"
#include "game/tyre_model.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tvl::game {
namespace {

using test::CarPhysicsRig;

TEST(SlipRatio, FollowsTheSlipVelocityBands) {
  struct Case {
    Vec3 slip;
    float ratio;
  };
  for (const Case& c : {Case{{100.0f, 10.0f, 0.0f}, 0.1f}, Case{{-100.0f, 10.0f, 0.0f}, 0.1f},
                        Case{{500.0f, 10.0f, 0.0f}, 0.025f}, Case{{-400.0f, 10.0f, 0.0f}, 0.025f},
                        Case{{0.0f, 3.0f, 0.0f}, 3.0f}}) {
    EXPECT_FLOAT_EQ(slip_ratio(c.slip), c.ratio) << c.slip.x;
  }
}

// A rolling front tyre of the older car under its static load, at slip ratios through the peak:
// the lateral force follows -N (d t - a t^2 + b t^3) up to the peak at t = 3 mu / d, then the
// friction limit mu N. d = 16000 / N0 and N0 = 3525 lbf / 4 (the centre of mass is mid-wheelbase).
TEST(TyreForces, LateralForceFollowsTheCurveForATableOfSlips) {
  CarPhysicsRig rig(false);
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f});
  car.dt = 0.1f; // long enough that the steady curve applies rather than the relaxation step
  const double n0 = 109.472046 * 32.2 / 4.0, mu = 2.6, d = 16000.0 / n0;
  const double a = d * d / (3.0 * mu), b = d * d * d / (27.0 * mu * mu);
  for (const double t : {0.01, 0.05, 0.1, 0.2, 0.4, -0.05, -0.3}) {
    WheelState wheel = car.wheel[0];
    wheel.wheel_speed = 100.0f;
    wheel.lateral_state = 0.0f;
    const Vec3 slip{100.0f, static_cast<float>(t * 100.0), 0.0f};
    const TyreForce f = tyre_forces(car, slip, static_cast<float>(n0), 0.0f, front_tyre_params, wheel);
    const double curve = t >= 0 ? d * t - a * t * t + b * t * t * t : d * t + a * t * t + b * t * t * t;
    EXPECT_NEAR(f.lateral, -n0 * curve, 0.5) << t;
    EXPECT_EQ(f.longitudinal, 0.0f);
    EXPECT_EQ(wheel.regime, t >= 0 ? 207 : 209) << t;
  }
  // Beyond the peak the tyre gives the friction limit.
  WheelState wheel = car.wheel[0];
  wheel.wheel_speed = 100.0f;
  const Vec3 slip{100.0f, 60.0f, 0.0f};
  const TyreForce sliding = tyre_forces(car, slip, static_cast<float>(n0), 0.0f, front_tyre_params, wheel);
  EXPECT_NEAR(sliding.lateral, -mu * n0, 0.5);
  EXPECT_EQ(wheel.regime, 6);
}

TEST(TyreForces, TorqueBeyondGripSpinsAndNoLoadGivesNoForce) {
  CarPhysicsRig rig(false);
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f});
  car.dt = 0.005f;
  WheelState wheel = car.wheel[2];
  wheel.wheel_speed = 0.0f;
  const float load = 800.0f;
  const TyreForce spin = tyre_forces(car, {0.0f, 0.0f, 0.0f}, load, 5000.0f, rear_tyre_params, wheel);
  EXPECT_FLOAT_EQ(spin.longitudinal, 2.8f * load);
  EXPECT_EQ(spin.lateral, 0.0f);
  EXPECT_EQ(wheel.regime, 4);
  EXPECT_GT(wheel.wheel_speed, 0.0f);

  wheel.wheel_speed = 0.0f;
  const TyreForce free = tyre_forces(car, {0.0f, 5.0f, 0.0f}, 0.0f, 100.0f, rear_tyre_params, wheel);
  EXPECT_EQ(free.longitudinal, 0.0f);
  EXPECT_EQ(free.lateral, 0.0f);
  EXPECT_EQ(wheel.regime, 3);
  EXPECT_TRUE(std::isfinite(wheel.wheel_speed));
}

TEST(EngineTorque, TableLookupInterpolatesAndClampsAtTheEdges) {
  const EngineTorqueTable& t = cgm::engine_torque_table;
  EXPECT_EQ(torque_table_lookup(1150, 0, 0, t), 75);
  EXPECT_EQ(torque_table_lookup(1150, -50, 0, t), 75) << "negative rpm reads column 0";
  EXPECT_EQ(torque_table_lookup(1150, 30000, 0, t), -80) << "past the last column: pinned at its end";
  // Throttle 126 and above use row 8 and 13/14 of the way to row 9: column 2 gives 219 + 31 x 13 / 14.
  EXPECT_EQ(torque_table_lookup(1150, 2300, 126, t), 219 + (250 - 219) * 13 / 14);
  EXPECT_EQ(torque_table_lookup(1150, 2300, 1000, t), 219 + (250 - 219) * 13 / 14);
  // A negative throttle reads row 0.
  EXPECT_EQ(torque_table_lookup(1150, 2300, -5, t), -30);
  // 12000 rpm with a step of 1150 is column 10, 500 rpm into it: -80 + 0 (row 0 is flat there).
  EXPECT_EQ(torque_table_lookup(1150, 12000, 0, t), -80);
  // The rule is continuous across the last column's edge: 12649 and 12650 rpm agree.
  const EngineTorqueTable& n = neov::engine_torque_table;
  EXPECT_EQ(torque_table_lookup(1100, 12099, 40, n), torque_table_lookup(1100, 12100, 40, n));
  EXPECT_EQ(torque_table_lookup(1100, 11000 + 549, 0, n), -1024 + (-1280 + 1024) * 549 / 1099);
}

// The newer engine's lookup and its torque step follow one rule: the table's integer times the
// torque factor, not rounded again. At 0 rpm and throttle 112 (row 8, no fraction) the table
// gives 238; class factor 1.3 makes 309.4 lb ft.
TEST(EngineTorque, NewerLookupAndTorqueStepFollowOneRule) {
  EXPECT_FLOAT_EQ(neov::engine_torque_lookup(1100, 1.3f, 0, 112, neov::engine_torque_table), 238.0f * 1.3f);
  CarPhysicsRig rig(true);
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f});
  car.torque_factor = 1.3f;
  car.automatic = 0;
  car.engine_speed = 0.0f;
  car.accelerator = 112.0f / 128.0f;
  neov::compute_engine_torque(car);
  EXPECT_FLOAT_EQ(car.engine_torque, 238.0f * 1.3f);
}

TEST(EngineTorque, OlderEngineStallIdleAndSwitchRules) {
  CarPhysicsRig rig(false);
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f});
  const EngineTorqueTable& t = cgm::engine_torque_table;
  car.engine_switches = {0, 0};
  EXPECT_EQ(cgm::engine_torque_lookup(car, 2000, 128, t), -75);
  EXPECT_EQ(cgm::engine_torque_lookup(car, 250, 128, t), -37);
  EXPECT_EQ(cgm::engine_torque_lookup(car, -2000, 0, t), 70);
  EXPECT_EQ(cgm::engine_torque_lookup(car, -500, 0, t), 40);
  car.engine_switches = {1, 1};
  EXPECT_EQ(cgm::engine_torque_lookup(car, 250, 0, t), 75);
  EXPECT_EQ(cgm::engine_torque_lookup(car, 900, 0, t), 75);
  EXPECT_EQ(cgm::engine_torque_lookup(car, -500, 0, t), 40 + 75);
}

TEST(Clutch, CapacityFollowsPedalAndEngineSpeed) {
  CarPhysicsRig rig(false);
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f});
  car.gear = 1;
  car.total_ratio = 10.0f;
  car.rear_wheel_speed = 0.0f;
  car.engine_torque = 0.0f;
  car.dt = 0.005f;
  const auto clutch_torque = [&car](std::int16_t automatic, float pedal, float engine_speed) {
    car.automatic = automatic;
    car.clutch = pedal;
    car.engine_speed = engine_speed;
    update_clutch_and_engine(car, CarRules::older, 1.0f);
    return car.clutch_torque;
  };
  EXPECT_FLOAT_EQ(clutch_torque(0, 0.0f, 400.0f), 600.0f);
  EXPECT_FLOAT_EQ(clutch_torque(0, 0.4f, 400.0f), 300.0f);
  EXPECT_FLOAT_EQ(clutch_torque(0, 0.8f, 400.0f), 0.0f);
  EXPECT_FLOAT_EQ(clutch_torque(0, 1.0f, 400.0f), 0.0f);
  EXPECT_FLOAT_EQ(clutch_torque(1, 0.0f, 157.0f), 0.0f);
  EXPECT_NEAR(clutch_torque(1, 0.0f, 235.619f), 300.0f, 0.1f);
  EXPECT_FLOAT_EQ(clutch_torque(1, 0.0f, 320.0f), 600.0f);
}

TEST(GearShift, AutomaticShiftsAtTheThrottleScaledSpeedsAtMostOncePerSecond) {
  CarPhysicsRig rig(false);
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f});
  car.selected_gear = 1;
  car.gear = 2;
  car.sim_time = 5.0f;
  car.accelerator = 1.0f;
  car.engine_speed = car.shift_up_speed - 1.0f;
  auto_shift(car, CarRules::older);
  EXPECT_EQ(car.gear, 2);
  car.engine_speed = car.shift_up_speed + 1.0f;
  auto_shift(car, CarRules::older);
  EXPECT_EQ(car.gear, 3);
  car.engine_speed = 10000.0f;
  car.sim_time = 5.9f;
  auto_shift(car, CarRules::older);
  EXPECT_EQ(car.gear, 3) << "a second shift within one second";
  car.sim_time = 6.01f;
  auto_shift(car, CarRules::older);
  EXPECT_EQ(car.gear, 4);
  // At zero throttle the shift comes at three quarters of the speed.
  car.gear = 2;
  car.sim_time = 10.0f;
  car.accelerator = 0.0f;
  car.engine_speed = car.shift_up_speed * 0.75f + 1.0f;
  auto_shift(car, CarRules::older);
  EXPECT_EQ(car.gear, 3);
}

TEST(CarContacts, CornerBoxAndDamageLevels) {
  CarPhysicsRig rig(true);
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f});
  EXPECT_TRUE(corner_in_box(car, {0.0f, 0.0f, 1.0f}));
  EXPECT_FALSE(corner_in_box(car, {0.0f, 0.0f, 1.01f}));
  EXPECT_FALSE(corner_in_box(car, {car.body_corner[0].x + 0.01f, 0.0f, 0.0f}));

  car.flags = 0;
  car.collision_force = {-39999.0f, 0.0f, 0.0f};
  apply_collision_damage(car);
  EXPECT_EQ(car.flags, 0u);
  car.collision_force = {-40000.0f, 10.0f, 0.0f};
  apply_collision_damage(car);
  EXPECT_EQ((car.flags >> 30) & 3u, 1u) << "zone 1: y > 0, x < 0";
  car.collision_force = {-155000.0f, 10.0f, 0.0f};
  apply_collision_damage(car);
  EXPECT_EQ((car.flags >> 30) & 3u, 2u);
  car.collision_force = {-50000.0f, 10.0f, 0.0f};
  apply_collision_damage(car);
  EXPECT_EQ((car.flags >> 30) & 3u, 2u) << "a counter never drops";
  car.collision_force = {1000.0f, 1000.0f, -200000.0f};
  apply_collision_damage(car);
  EXPECT_EQ((car.flags >> 22) & 3u, 2u) << "roof";
}

TEST(CarContacts, CarsAtTheSamePlaceSeparateAlongYByCarNumber) {
  CarPhysicsRig rig(true);
  CarSimRecord& a = rig.place(0, {0.0f, 0.0f, -0.75f});
  CarSimRecord& b = rig.place(1, {0.0f, 0.0f, -0.75f});
  collide_with_other_cars(b, CarRules::newer);
  EXPECT_FLOAT_EQ(b.collision_force.y, 100000.0f);
  collide_with_other_cars(a, CarRules::newer);
  EXPECT_FLOAT_EQ(a.collision_force.y, -100000.0f);
  // A car that is not solid neither pushes nor is pushed; newer game pre-race has no contacts.
  b.solid = 0;
  a.collision_force = {};
  collide_with_other_cars(a, CarRules::newer);
  EXPECT_EQ(a.collision_force, Vec3{});
  b.solid = 1;
  game_mode = 14;
  collide_with_other_cars(a, CarRules::newer);
  EXPECT_EQ(a.collision_force, Vec3{});
  game_mode = 8;
  // Older game: above 300 ft/s a car takes part in no contacts.
  a.velocity = {301.0f, 0.0f, 0.0f};
  collide_with_other_cars(a, CarRules::older);
  EXPECT_EQ(a.collision_force, Vec3{});
}

} // namespace
} // namespace tvl::game
