// The newer game's force elements against forces worked out from their definition: each element
// pushes against the motion along its line with coefficient x 0.003 x speed x (velocity along
// the line), turning the car through its lever and moving it only along the lever.
#include "neov/car_dynamics.hpp"
#include "neov/force_elements.hpp"
#include "support/car_physics_rig.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tvl::neov {
namespace {

using game::CarSimRecord;
using game::Vec3;

// A newer car at `velocity` with clear sums and the default elements; on the ground unless
// `in_air`.
CarSimRecord& car_at(tvl::test::CarPhysicsRig& rig, Vec3 velocity, bool in_air) {
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f});
  load_default_force_elements(car);
  car.velocity = velocity;
  car.speed = std::sqrt(game::dot(velocity, velocity));
  car.surface_kind.fill(in_air ? 6 : 5);
  car.force_sum = {};
  car.torque_sum = {};
  car.torque_damping = 0.0f;
  car.driven_here = 0;
  return car;
}

void expect_near(Vec3 actual, Vec3 expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f + std::fabs(expected.x) * 1e-5f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-3f + std::fabs(expected.y) * 1e-5f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-3f + std::fabs(expected.z) * 1e-5f) << what;
}

// On the ground at 100 ft/s straight ahead, element 0 (coefficient 2, line (0.287, 0, -0.958)
// made unit, lever (1, 0, -2)) is the only one with a coefficient: f = 2 x -0.003 x 100 x
// (100 x 0.28698) = -17.219 lbf along its line; its torque is lever x F and its force the part of
// F along the lever.
TEST(ForceElements, DownforceOnTheGroundActsThroughItsLever) {
  tvl::test::CarPhysicsRig rig(true);
  CarSimRecord& car = car_at(rig, {100.0f, 0.0f, 0.0f}, false);
  apply_force_elements(car);
  const double l = std::sqrt(0.287 * 0.287 + 0.958 * 0.958);
  const double dx = 0.287 / l, dz = -0.958 / l;
  const double f = 2.0 * -0.003 * 100.0 * (100.0 * dx);
  const double fx = f * dx, fz = f * dz;
  const double along = (fx - 2.0 * fz) / 5.0;
  expect_near(car.torque_sum, {0.0f, static_cast<float>(-2.0 * fx - fz), 0.0f}, "torque");
  expect_near(car.force_sum, {static_cast<float>(along), 0.0f, static_cast<float>(-2.0 * along)}, "force");
  EXPECT_EQ(car.force_elements[0].flags, 0x22) << "prepared";
  EXPECT_NEAR(car.force_elements[0].lever_length, std::sqrt(5.0f), 1e-6f);
}

// The tyre step sets element 3 to the car's base + 10 per wheel on surface kind 1: a drag
// against forward motion, on the ground and in the air, without torque.
TEST(ForceElements, SurfaceDragFollowsTheWheelsOnLooseGround) {
  tvl::test::CarPhysicsRig rig(true);
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f});
  car.surface_drag_base = 3.0f;
  car.surface_kind = {1, 1, 5, 6};
  compute_tyre_forces(car);
  EXPECT_EQ(car.force_elements[3].coefficient, 23.0f);

  // In the air, with the tail fin and plane off, it acts alone: -23 x 0.003 x 100 x 100.
  CarSimRecord& flying = car_at(rig, {100.0f, 0.0f, 0.0f}, true);
  set_element_drag(0, 0.0f);
  set_surface_drag(0, 23.0f);
  apply_force_elements(flying);
  expect_near(flying.force_sum, {-690.0f, 0.0f, 0.0f}, "air");
  EXPECT_EQ(flying.torque_sum, Vec3{});
  // On the ground it adds the same to element 0's share.
  CarSimRecord& rolling = car_at(rig, {100.0f, 0.0f, 0.0f}, false);
  apply_force_elements(rolling);
  const Vec3 force = rolling.force_sum, torque = rolling.torque_sum;
  car_at(rig, {100.0f, 0.0f, 0.0f}, false);
  set_surface_drag(0, 23.0f);
  apply_force_elements(rolling);
  EXPECT_NEAR(rolling.force_sum.x - force.x, -690.0f, 0.01f);
  EXPECT_EQ(rolling.torque_sum, torque);
}

// Sliding sideways at 10 ft/s while moving at 100 ft/s, the class's side-slip element (5, lever
// 5 ft behind) gives only a yaw torque against the slide: f = 20 x -0.003 x |v| x 10.
TEST(ForceElements, SideSlipElementTurnsAgainstTheSlide) {
  tvl::test::CarPhysicsRig rig(true);
  CarSimRecord& car = car_at(rig, {100.0f, 10.0f, 0.0f}, false);
  car.force_elements[0].coefficient = 0.0f;
  set_element_gain(0, 20.0f);
  apply_force_elements(car);
  const double fy = 20.0 * -0.003 * std::sqrt(10100.0) * 10.0;
  expect_near(car.torque_sum, {0.0f, 0.0f, static_cast<float>(-5.0 * fy)}, "torque");
  expect_near(car.force_sum, {}, "force");
}

// In the air the tail fin (1) and tail plane (2) turn the car but never move it, and the ground
// elements rest.
TEST(ForceElements, TailFinAndPlaneInTheAirGiveTorqueOnly) {
  tvl::test::CarPhysicsRig rig(true);
  CarSimRecord& car = car_at(rig, {0.0f, 10.0f, 0.0f}, true);
  set_element_drag(0, 1.0f);
  apply_force_elements(car);
  // Fin: line (0, 1, 0), f = 4 x -0.003 x 10 x 10 = -1.2, lever (-5, 0, 0): torque z = -5 x -1.2.
  expect_near(car.torque_sum, {0.0f, 0.0f, 6.0f}, "torque");
  expect_near(car.force_sum, {}, "force");
}

// Torque damping takes its percentage of the torque sum even when the car stands still (no
// element force); a car driven here gets neither.
TEST(ForceElements, DampingStandingStillAndCarsDrivenHere) {
  tvl::test::CarPhysicsRig rig(true);
  CarSimRecord& car = car_at(rig, {}, false);
  car.torque_sum = {100.0f, -200.0f, 50.0f};
  car.torque_damping = 1.0f;
  apply_force_elements(car);
  expect_near(car.torque_sum, {99.0f, -198.0f, 49.5f}, "damped");
  expect_near(car.force_sum, {}, "no force standing still");

  CarSimRecord& drone = car_at(rig, {100.0f, 0.0f, 0.0f}, false);
  drone.driven_here = 1;
  drone.torque_sum = {100.0f, 0.0f, 0.0f};
  drone.torque_damping = 1.0f;
  apply_force_elements(drone);
  EXPECT_EQ(drone.torque_sum, (Vec3{100.0f, 0.0f, 0.0f}));
  EXPECT_EQ(drone.force_sum, Vec3{});
}

// An element with no direction is switched off at its first use, and from then on it ends the
// list: the elements after it act no more.
TEST(ForceElements, ElementWithoutDirectionEndsTheListForGood) {
  tvl::test::CarPhysicsRig rig(true);
  CarSimRecord& car = car_at(rig, {100.0f, 10.0f, 0.0f}, false);
  car.force_elements[0].direction = {};
  set_element_gain(0, 20.0f);
  apply_force_elements(car);
  EXPECT_EQ(car.force_elements[0].flags, 0);
  car.torque_sum = {};
  apply_force_elements(car);
  EXPECT_EQ(car.torque_sum, Vec3{}) << "element 5 lies after the broken element";
}

} // namespace
} // namespace tvl::neov
