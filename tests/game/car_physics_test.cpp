// The shared pieces of the car physics: tyre curve, engine torque tables, clutch, gear shifting,
// car-to-car contacts and damage.
#include "support/car_physics_rig.hpp"
#include "game/car_collisions.hpp"
#include "game/drivetrain.hpp"
#include "game/tyre_model.hpp"
#include "neov/car_dynamics.hpp"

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

// A wheel spinning faster (or slower) than it rolls slides: the friction limit mu N acts
// against the contact patch's slip (sx - wheel speed x r, sy), after friction has slowed the
// wheel by (torque - mu N r) x inverse inertia x dt.
TEST(TyreForces, SlidingWheelPushesAgainstItsSlip) {
  CarPhysicsRig rig(false);
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f});
  car.dt = 0.005f;
  const double load = 1000.0, limit = 2.6 * load;
  struct Case {
    float wheel_speed;
    std::int32_t regime;
  };
  for (const Case c : {Case{100.0f, 20}, Case{-50.0f, 40}}) {
    WheelState wheel = car.wheel[0];
    wheel.wheel_speed = c.wheel_speed;
    const TyreForce f =
        tyre_forces(car, {10.0f, 5.0f, 0.0f}, static_cast<float>(load), 0.0f, front_tyre_params, wheel);
    const double spun = c.wheel_speed + (c.wheel_speed > 10.0f ? -limit : limit) * 0.1 * 0.005;
    const double sx = 10.0 - spun, sy = 5.0, length = std::sqrt(sx * sx + sy * sy);
    EXPECT_EQ(wheel.regime, c.regime);
    EXPECT_NEAR(wheel.wheel_speed, spun, 1e-4);
    EXPECT_NEAR(f.longitudinal, -sx / length * limit, 0.01) << c.wheel_speed;
    EXPECT_NEAR(f.lateral, -sy / length * limit, 0.01) << c.wheel_speed;
  }
}

// The suspension's normal force h = damping x vn + travel x spring rate + anti-roll, the
// anti-roll term (travel - paired travel) x the front rate while both wheels are compressed, bump
// damping while the contact closes (vn > 0) and rebound damping while it opens; a positive h
// leaves the wheel unloaded. Front wheels: spring -3600, bump -880, rebound -480, anti-roll -1000.
TEST(Suspension, SpringDamperAndAntiRollGiveTheNormalForce) {
  CarPhysicsRig rig(false);
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f});
  car.dt = 0.005f;
  struct Case {
    float travel, paired, vn, normal;
  };
  for (const Case c :
       {Case{0.5f, 0.3f, 0.0f, -2000.0f}, Case{0.3f, 0.5f, 0.0f, -880.0f}, Case{0.5f, 0.3f, 1.0f, -2880.0f},
        Case{0.5f, 0.3f, -1.0f, -1520.0f}, Case{0.5f, -0.2f, 0.0f, -1800.0f},
        Case{0.5f, -0.2f, 1.0f, -2680.0f}, Case{0.1f, 0.0f, -10.0f, 0.0f}}) {
    car.suspension_travel = {c.travel, c.paired, 0.0f, 0.0f};
    car.tyre_frame[0].matrix = identity_matrix3;
    car.tyre_slip[0] = {0.0f, 0.0f, c.vn};
    car.wheel_torque[0] = 0.0f;
    car.wheel[0].wheel_speed = 0.0f;
    car.wheel[0].lateral_state = 0.0f;
    suspension_tyre_forces(car, 0, 1, 1.0f, 1.0f);
    EXPECT_NEAR(car.tyre_force[0].z, c.normal, 0.01f) << c.travel << " " << c.paired << " " << c.vn;
    EXPECT_EQ(car.tyre_force[0].x, 0.0f);
    EXPECT_EQ(car.tyre_force[0].y, 0.0f);
  }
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

// Through a clutch of capacity T = 600 (pedal up, older car) at driveline speed 295 rad/s
// (ratio 10), engine inertia 0.4 and driven-wheel inverse inertia 0.05, in steps of 5 ms:
// slipping passes b x T with the joint inertia 1 / (b^2 x 0.4 + 1 / 0.05) = 1/60; an engine that
// would cross the driveline speed locks to it, passing b x its own torque; a braking engine
// below the driveline speed passes -b T with the wheels' own inertia.
TEST(Clutch, SlipsLocksAndPassesTorqueWithTheRightInertia) {
  CarPhysicsRig rig(false);
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f});
  struct Case {
    const char* what;
    float engine_speed, engine_torque;
    float new_engine_speed, clutch_torque, drive_torque, inv_inertia;
  };
  const float joint = 1.0f / 60.0f;
  const Case cases[] = {
      {"slips above", 400.0f, 100.0f, 400.0f - 500.0f * 2.5f * 0.005f, 600.0f, 6000.0f, joint},
      {"slips below", 200.0f, 100.0f, 200.0f + 700.0f * 2.5f * 0.005f, -600.0f, -6000.0f, joint},
      {"locks", 300.0f, 100.0f, 295.0f, 100.0f, 1000.0f, joint},
      {"engine braking", 300.0f, -700.0f, 300.0f - 1300.0f * 0.0125f + (600.0f - 700.0f) * 0.0125f, -600.0f,
       -6000.0f, 0.05f},
  };
  for (const Case& c : cases) {
    car.gear = 1;
    car.automatic = 0;
    car.clutch = 0.0f;
    car.total_ratio = 10.0f;
    car.rear_wheel_speed = 29.5f;
    car.dt = 0.005f;
    car.engine_speed = c.engine_speed;
    car.engine_torque = c.engine_torque;
    update_clutch_and_engine(car, CarRules::older, 1.0f);
    EXPECT_NEAR(car.engine_speed, c.new_engine_speed, 1e-3f) << c.what;
    EXPECT_FLOAT_EQ(car.clutch_torque, c.clutch_torque) << c.what;
    EXPECT_NEAR(car.drive_torque, c.drive_torque, 1e-2f) << c.what;
    EXPECT_NEAR(car.drive_inv_inertia, c.inv_inertia, 1e-7f) << c.what;
  }
}

// The older game's drag on the body: -(0.0087 v^2 + 75 + 30) going forward, 0.0087 v^2 + 75 - 30
// going backward, and 10 lbf per ft/s more against the motion with both rear wheels on loose
// ground (surface kind 1).
TEST(Drag, OlderDragOpposesTheMotion) {
  CarPhysicsRig rig(false);
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f});
  struct Case {
    float vx;
    std::int32_t rear_kind;
    float drag;
  };
  for (const Case c : {Case{100.0f, 5, -192.0f}, Case{-50.0f, 5, 66.75f}, Case{100.0f, 1, -1192.0f},
                       Case{-50.0f, 1, 566.75f}}) {
    car.velocity = {c.vx, 0.0f, 0.0f};
    car.surface_kind = {5, 5, c.rear_kind, c.rear_kind};
    cgm::compute_tyre_forces(car);
    EXPECT_NEAR(car.drag_force.x, c.drag, 1e-3f) << c.vx << " kind " << c.rear_kind;
    EXPECT_EQ(car.drag_force.y, 0.0f);
  }
}

// The newer game's brakes, brake pedal 0.5 and front share 0.3: a loaded wheel gets the smaller
// of the torque that stops it within the tick and its load x radius x friction x pedal x share;
// an unloaded one 3000 x share x pedal; a wheel turning against its slip none; all opposing the
// wheel's rotation.
TEST(Brakes, NewerBrakeTorqueFromLoadAndShare) {
  CarPhysicsRig rig(true);
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f});
  car.automatic = 0;
  car.gear = 0;
  car.brake = 0.5f;
  car.dt = 0.004f;
  car.front_brake_share = 0.3f;
  struct Wheel {
    float load_z, wheel_speed, slip_x;
  };
  const std::array<Wheel, 4> wheels{Wheel{-1000.0f, 10.0f, 10.0f}, Wheel{0.0f, -5.0f, 3.0f},
                                    Wheel{-1000.0f, 10.0f, 10.0f}, Wheel{-1000.0f, 10.0f, -1.0f}};
  for (std::size_t w = 0; w < 4; ++w) {
    car.tyre_frame[w].matrix = identity_matrix3;
    car.tyre_force[w] = {0.0f, 0.0f, wheels[w].load_z};
    car.wheel[w].wheel_speed = wheels[w].wheel_speed;
    car.wheel[w].inv_inertia = 0.1f;
    car.tyre_slip[w] = {wheels[w].slip_x, 0.0f, 0.0f};
  }
  neov::update_drivetrain(car);
  EXPECT_NEAR(car.drive_torque, 0.0f, 1e-6f) << "neutral";
  EXPECT_NEAR(car.wheel_torque[0], -1000.0f * 2.6f * 0.5f * 0.3f, 1e-2f);
  EXPECT_NEAR(car.wheel_torque[1], 3000.0f * 0.3f * 0.5f, 1e-2f);
  EXPECT_NEAR(car.wheel_torque[2], -1000.0f * 2.8f * 0.5f * 0.7f, 1e-2f);
  EXPECT_EQ(car.wheel_torque[3], 0.0f);
  // A slow wheel gets only what stops it: 0.01 / (0.1 x 0.004) = 25.
  car.wheel[0].wheel_speed = 0.01f;
  car.wheel[0].inv_inertia = 0.1f;
  car.wheel[2].inv_inertia = 0.1f;
  neov::update_drivetrain(car);
  EXPECT_NEAR(car.wheel_torque[0], -25.0f, 1e-3f);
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
