// Both games' cars driven on a plane: pulling away through the gears to a steady top speed,
// braking to rest, a steady turn, settling on the springs, two cars driven into each other, and
// a replayed drive that must give the same records bit for bit.
#include "support/car_physics_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tvl::game {
namespace {

using test::CarPhysicsRig;

class CarDrive : public ::testing::TestWithParam<bool> {
protected:
  // Runs the rig for `seconds` of ticks, calling `each` before every tick.
  template <typename F>
  static void run(CarPhysicsRig& rig, float seconds, F each) {
    const int ticks = static_cast<int>(seconds / rig.tick_seconds() + 0.5f);
    for (int i = 0; i < ticks; ++i) {
      each(i);
      rig.tick();
    }
  }
};

std::string game_name(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Newer" : "Older"; }

// Dropped 0.2 ft above its wheels, the car comes to rest on its springs with every wheel carrying
// its static share of the weight: compression = weight / 4 / |spring rate| (the centre of mass is
// mid-wheelbase, so each wheel carries a quarter). The newer game's weight carries mass_factor 1.5.
TEST_P(CarDrive, SettlesAtStaticRideHeight) {
  CarPhysicsRig rig(GetParam());
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -1.0f});
  car.brake_input = 4096;
  run(rig, 3.0f, [](int) {});
  const float quarter = car.weight / 4.0f;
  EXPECT_NEAR(car.suspension_compression[0], quarter / 3600.0f, 0.01f);
  EXPECT_NEAR(car.suspension_compression[1], quarter / 3600.0f, 0.01f);
  EXPECT_NEAR(car.suspension_compression[2], quarter / 4200.0f, 0.01f);
  EXPECT_NEAR(car.suspension_compression[3], quarter / 4200.0f, 0.01f);
  // The older game's low-speed brake and rolling drag keep a standing car trembling by a few
  // hundredths of a foot per second.
  EXPECT_LT(car.speed, 0.1f);
  const float z = car.position.z;
  run(rig, 0.5f, [](int) {});
  EXPECT_NEAR(car.position.z, z, 1e-3f);
  EXPECT_EQ(car.crashed, 0);
}

// Parked across a 10-degree bank with the brakes on, the car rests on its tyres: the lateral
// forces hold it against the slope and its body lies along the surface.
TEST_P(CarDrive, BrakedCarRestsOnABankedPlane) {
  const float bank = 10.0f * static_cast<float>(M_PI) / 180.0f;
  CarPhysicsRig rig(GetParam(), PlaneSurface::banked(0.0f, bank));
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -1.0f});
  car.brake_input = 4096;
  run(rig, 1.0f, [](int) {});
  const Vec3 start = car.position;
  run(rig, 2.0f, [](int) {});
  EXPECT_LT(std::fabs(car.position.y - start.y), 0.3f) << "slid down the bank";
  EXPECT_LT(car.speed, 0.15f);
  // Body z lies along the ground normal (0, sin 10, cos 10).
  const Matrix3& m = car.orientation.matrix;
  EXPECT_NEAR(m[5], std::sin(bank), 0.02f);
  EXPECT_NEAR(m[8], std::cos(bank), 0.02f);
  EXPECT_EQ(car.crashed, 0);
}

// Full throttle from rest: the automatic gearbox goes 1, 2, 3, 4 in order and the speed levels
// off; then throttle off and full brake bring the car to rest.
TEST_P(CarDrive, FullThrottleShiftsUpToSteadyTopSpeedThenBrakesToRest) {
  CarPhysicsRig rig(GetParam());
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f});
  std::vector<int> gears;
  float speed_before = 0.0f;
  run(rig, 60.0f, [&](int i) {
    car.accelerator = 1.0f;
    if (gears.empty() || gears.back() != car.gear) gears.push_back(car.gear);
    if (i == static_cast<int>(55.0f / rig.tick_seconds())) speed_before = car.speed;
  });
  EXPECT_EQ(gears, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_GT(car.speed, 100.0f);
  EXPECT_NEAR(car.speed, speed_before, car.speed * 0.01f) << "top speed is steady";
  EXPECT_NEAR(car.velocity.y, 0.0f, 0.5f);
  EXPECT_EQ(car.crashed, 0);

  run(rig, 20.0f, [&](int) {
    car.accelerator = 0.0f;
    car.brake_input = 4096;
  });
  EXPECT_LT(car.speed, 0.5f);
}

// A manual gearbox driven by the test's own shift points also climbs through the gears.
TEST_P(CarDrive, ManualGearboxTakesTheDriversGears) {
  CarPhysicsRig rig(GetParam());
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f});
  car.automatic_input = 0;
  car.gear_input = 1;
  std::vector<int> gears;
  run(rig, 30.0f, [&](int) {
    car.accelerator = 1.0f;
    if (car.engine_speed > car.shift_up_speed * 0.9f && car.gear_input < 4) ++car.gear_input;
    if (gears.empty() || gears.back() != car.gear) gears.push_back(car.gear);
  });
  EXPECT_EQ(car.automatic, 0);
  EXPECT_EQ(gears, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_GT(car.speed, 80.0f);
}

// Steering right at a moderate speed settles into a steady right turn (positive yaw rate: body z
// points down).
TEST_P(CarDrive, SteadySteeringGivesASteadyTurn) {
  CarPhysicsRig rig(GetParam());
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f}, 0.0f, 40.0f);
  // The throttle holds the speed near 40 ft/s.
  const auto hold = [&](int) {
    car.accelerator = std::clamp((40.0f - car.speed) * 0.1f, 0.0f, 1.0f);
    car.steering_input = 400;
  };
  run(rig, 8.0f, hold);
  const float yaw = car.angular_velocity.z;
  run(rig, 1.0f, hold);
  EXPECT_GT(yaw, 0.05f);
  EXPECT_NEAR(car.angular_velocity.z, yaw, std::fabs(yaw) * 0.05f);
  EXPECT_EQ(car.crashed, 0);
}

// Two cars driven head-on into each other separate without passing through, the hard hit counting
// the highest damage level on the front corners; the contact force stays in the range the
// contact rule allows (at least the 8000 lbf push, at most 4000 lbf per ft/s of closing speed).
TEST_P(CarDrive, CarsDrivenIntoEachOtherSeparate) {
  CarPhysicsRig rig(GetParam());
  CarSimRecord& a = rig.place(0, {0.0f, 0.0f, -0.75f}, 0.0f, 30.0f);
  CarSimRecord& b = rig.place(1, {20.0f, 0.0f, -0.75f}, static_cast<float>(M_PI), 30.0f);
  float largest = 0.0f;
  float closest = 100.0f;
  run(rig, 3.0f, [&](int) {
    a.accelerator = 0.5f;
    b.accelerator = 0.5f;
    closest = std::fmin(closest, b.position.x - a.position.x);
    largest = std::fmax(largest, std::sqrt(dot(a.collision_force, a.collision_force)));
  });
  EXPECT_GT(closest, 0.0f) << "the cars passed through each other";
  EXPECT_LT(closest, a.body_corner[0].x + b.body_corner[0].x + 1.0f);
  EXPECT_GE(largest, 8000.0f);
  EXPECT_LE(largest, 4000.0f * 70.0f * 1.8f);
  EXPECT_GT(b.position.x - a.position.x, closest) << "they move apart again";
  // Damage on the front corners (zones 0 and 1) only.
  for (const CarSimRecord* car : {&a, &b}) {
    const unsigned front = std::max((car->flags >> 28) & 3u, (car->flags >> 30) & 3u);
    EXPECT_EQ(front, largest >= 155000.0f ? 2u : largest >= 40000.0f ? 1u : 0u);
    EXPECT_EQ((car->flags >> 24) & 15u, 0u) << "rear corners";
  }
}

// The same per-tick input for 10,000 ticks gives the same records, bit for bit.
TEST_P(CarDrive, ReplayGivesBitIdenticalRecords) {
  const auto drive = [] {
    CarPhysicsRig rig(GetParam());
    rig.place(0, {0.0f, 0.0f, -0.9f});
    rig.place(1, {0.0f, 12.0f, -0.9f});
    for (int i = 0; i < 10000; ++i) {
      for (std::size_t c = 0; c < 2; ++c) {
        CarSimRecord& car = car_sim_records[c];
        car.accelerator = static_cast<float>((i / 300 + c) % 4) * 0.3f;
        car.steering_input = static_cast<std::int16_t>(((i / 500) % 5 - 2) * 600);
        car.brake_input = (i / 700) % 6 == 5 ? 3000 : 0;
      }
      rig.tick();
    }
    return CarPhysicsRig::records_hash();
  };
  const std::uint64_t first = drive();
  EXPECT_EQ(drive(), first);
}

INSTANTIATE_TEST_SUITE_P(BothGames, CarDrive, ::testing::Values(false, true), game_name);

} // namespace
} // namespace tvl::game
