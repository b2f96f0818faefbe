// Car reset and set-up: every field the set-up fills, for one older-game car and the newer game's
// car, against figures worked out in Python from the car-model constants.
#include "core/app_globals.hpp"
#include "game/car_records.hpp"
#include "game/car_setup.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tvl::game {
namespace {

// Reads the floats of a wheel's tyre curve in field order.
std::array<float, 12> curve_of(const WheelState& w) {
  // The order is a contract with the expected arrays in the tests: value i here is compared with
  // number i there, so a field moved in one place must move in the other.
  return {w.static_load, w.slide_slope, w.curve_d, w.curve_a, w.curve_b,     w.curve_a2,
          w.curve_b3,    w.grip_k,      w.grip_k2, w.grip_k3, w.curve_spare, w.inv_inertia};
}

// The tolerance is relative, two millionths of the expected value, because the curve numbers run
// from about 0.07 up to 18181.8 and one absolute margin could not suit both ends. An expected
// value of zero would leave no margin and demand an exact match.
void expect_near_relative(const std::array<float, 12>& actual, const std::array<double, 12>& expected,
                          const char* what) {
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i], expected[i], std::fabs(expected[i]) * 2e-6) << what << " value " << i;
  }
}

class CarSetup : public ::testing::Test {
protected:
  // active_game is a global that outlives the test, so it goes back to 0 here, even after a failed
  // check, and the game chosen by one test cannot leak into the next.
  void TearDown() override { active_game = 0; }
};

// The record starts zeroed and is then given leftovers such as spin, engine speed, a crash state
// and held inputs. For those fields a zero afterwards shows that the reset cleared them, not that
// they were never touched.
TEST_F(CarSetup, OlderGameResetFillsEveryModelField) {
  active_game = 1;
  CarSimRecord car{};
  car.car_model = 0;
  car.car_choice = 3; // collision box 6.25 / 5.75 / 3.0 / 2.0
  car.car_index = 2;
  car.reset_orientation = identity_matrix3;
  car.reset_position = {100.0f, -50.0f, -3.0f};
  car.reset_offset = {0.0f, 0.0f, -1.0f};
  car.velocity = {22.0f, 0.0f, 0.0f};
  car.gear_input = 3;
  car.steering_input = 900;
  car.crashed = 2;
  car.engine_speed = 400.0f;
  car.angular_velocity = {1.0f, 2.0f, 3.0f};
  car.corner_force[1] = {5.0f, 5.0f, 5.0f};
  car.collision_force_max = {9.0f, 9.0f, 9.0f};

  reset_car_dynamics(car);

  EXPECT_EQ(car.wheel_torque, (std::array<float, 4>{0, 0, 50, 50}));
  EXPECT_EQ(car.dt, 0.0025f);
  EXPECT_EQ(car.engine_speed, 0.0f);
  EXPECT_EQ(car.angular_velocity, Vec3{});
  // The fixed-point copy of the identity matrix holds 16384, which is 2 to the power 14, for 1.0.
  EXPECT_EQ(car.orientation.fixed, (FixedMatrix3{16384, 0, 0, 0, 16384, 0, 0, 0, 16384}));
  EXPECT_EQ(car.crashed, 0);
  EXPECT_EQ(car.idle_state, 3);
  EXPECT_EQ(car.corner_force[1], Vec3{});
  EXPECT_EQ(car.collision_force_max, Vec3{});
  EXPECT_EQ(car.steering_input, 0);
  EXPECT_EQ(car.gear_input, 1);

  // Placed at the reset point: position, accumulators and contact state.
  EXPECT_EQ(car.position, (Vec3{100.0f, -50.0f, -4.0f}));
  // The reset offset is added to the reset point, so z is -3 + -1 = -4, and the accumulator has to
  // start from the same sum as the position.
  EXPECT_EQ(car.position_accumulator[2].base, -4.0f);
  // With an identity orientation the wheel offsets simply add to the position: x is 100 + 3.925
  // and y is -50 + 2.75.
  EXPECT_NEAR(car.wheel_world_position[0].x, 103.925f, 1e-4f);
  EXPECT_EQ(car.wheel_world_position[0].y, -47.25f);
  EXPECT_NEAR(car.wheel_world_position[0].z, -3.2f, 1e-6f);
  // The last corner is rear and negative y: 100 - 5.75, -50 - 3 and -4 - 2, which uses the moved z
  // and not the reset point's -3.
  EXPECT_EQ(car.corner_world_position[3], (Vec3{94.25f, -53.0f, -6.0f}));
  EXPECT_EQ(car.surface_kind, (std::array<std::int32_t, 4>{6, 6, 6, 6}));
  EXPECT_EQ(car.surface_code, (std::array<std::int16_t, 4>{6, 6, 6, 6}));

  // Mass, weight (3525 lbf), inertia, drag.
  EXPECT_EQ(car.mass, 109.472046f);
  EXPECT_FLOAT_EQ(car.inv_mass, 1.0f / 109.472046f);
  // The weight is the mass times 32.2: 109.472046 x 32.2 is just under 3525.
  EXPECT_NEAR(car.weight, 3524.999881, 1e-3);
  EXPECT_EQ(car.gravity_force, (Vec3{0, 0, car.weight}));
  EXPECT_EQ(car.inertia, (Vec3{1000, 1527, 1636}));
  EXPECT_FLOAT_EQ(car.inv_inertia.y, 1.0f / 1527.0f);
  EXPECT_EQ(car.drag_coefficient, 0.0087f);
  EXPECT_EQ(car.rolling_drag, 75.0f);

  // Box and wheels.
  EXPECT_EQ(car.body_corner, (std::array<Vec3, 4>{Vec3{6.25f, 3, -2}, Vec3{6.25f, -3, -2},
                                                  Vec3{-5.75f, 3, -2}, Vec3{-5.75f, -3, -2}}));
  // The radius reaches the farthest corner, here a front one because 6.25 exceeds 5.75: the root
  // of 6.25² + 3² + 2² = 52.0625.
  EXPECT_NEAR(car.bounding_radius, 7.21543484, 1e-6);
  EXPECT_EQ(car.wheel_offset[2], (Vec3{-3.925f, 2.75f, 0.75f}));
  EXPECT_FLOAT_EQ(car.wheelbase, 7.85f);
  EXPECT_EQ(car.spring_rate, (std::array<float, 4>{-3600, -3600, -4200, -4200}));
  EXPECT_EQ(car.bump_damping, (std::array<float, 4>{-880, -880, -1100, -1100}));
  EXPECT_EQ(car.rebound_damping, (std::array<float, 4>{-480, -480, -550, -550}));
  EXPECT_EQ(car.anti_roll_rate, (std::array<float, 2>{-1000, -1000}));

  // Tyre curves: a quarter of the weight on each wheel (Python, from C, mu and N0 = W / 4).
  const std::array<double, 12> front{881.249970,  0.429609361,  18.156029,  42.2617165,
                                     32.7908098,  84.5234329,   98.3724293, 1.6,
                                     0.752941176, 0.0884665227, 18181.818,  0.1};
  // Two entries follow from others, which helps when the figures are worked out again: curve_a2 is
  // twice curve_a (2 x 156.97209) and curve_b3 is three times curve_b (3 x 226.189667).
  const std::array<double, 12> rear{881.249970,  0.231328117,  36.312058,  156.97209,
                                    226.189667,  313.944179,   678.569002, 1.48571429,
                                    0.649219688, 0.0708312501, 18181.818,  0.1};
  for (std::size_t w = 0; w < 4; ++w) {
    expect_near_relative(curve_of(car.wheel[w]), w < 2 ? front : rear, w < 2 ? "front" : "rear");
    EXPECT_EQ(car.wheel[w].lateral_state, 0.0f);
    EXPECT_EQ(car.wheel[w].wheel_speed, 22.0f); // velocity.x / radius 1
    // This compares addresses, so the wheels must point at the shared tyre tables themselves; a
    // copy with equal values would fail.
    EXPECT_EQ(car.tyre_params[w], w < 2 ? &front_tyre_params : &rear_tyre_params);
  }

  // Brakes: the front tyre's grip; a brake share of 1 leaves the rear wheels none.
  EXPECT_NEAR(car.brake_capacity[0], 5040.74983, 1e-2);
  EXPECT_EQ(car.brake_capacity[1], car.brake_capacity[0]);
  EXPECT_EQ(car.brake_capacity[2], 0.0f);
  EXPECT_EQ(car.brake_capacity[3], 0.0f);
  // The older game's braking shows in brake_capacity and this share stays 0. The newer game's car
  // has it the other way round, with a share of 0.3 and no capacities.
  EXPECT_EQ(car.front_brake_share, 0.0f);

  // Drivetrain.
  EXPECT_FLOAT_EQ(car.inv_engine_inertia, 2.5f);
  EXPECT_EQ(car.final_drive, 3.3f);
  EXPECT_FLOAT_EQ(car.driveline_inv_inertia, 0.05f);
  EXPECT_EQ(car.clutch_capacity, 600.0f);
  EXPECT_EQ(car.rear_axle_locked, 1);
  EXPECT_EQ(car.load_split_drive, 1);
  EXPECT_EQ(car.gear_torque_factor, (std::array<float, 4>{1.8f, 1.8f, 1.8f, 1.3f}));
  // The first ratio is negative and the second zero, so the forward gears begin at index 2 and the
  // four of them match gear_count.
  EXPECT_EQ(car.gear_ratios, (std::array<float, 6>{-3.1f, 0, 3.1f, 1.78f, 1.29f, 0.99f}));
  EXPECT_EQ(car.torque_table, &cgm::engine_torque_table);
  EXPECT_EQ(car.second_table, &cgm::second_torque_table);
  EXPECT_EQ(car.rpm_step, 1150);
  EXPECT_EQ(car.gear_count, 4);
  // The shift speeds are angular: 6325 turns a minute make 662.352 radians a second, and 4100 make
  // 429.351.
  EXPECT_EQ(car.shift_up_speed, 662.352478f);
  EXPECT_EQ(car.shift_down_speed, 429.350983f);
  EXPECT_EQ(car.gear, 0);
  EXPECT_EQ(car.automatic, 1);

  // Steering: 540 degrees over a ratio of 16, and the force gains from the rear hub's share.
  EXPECT_EQ(car.steering_ratio, 16.0f);
  EXPECT_EQ(car.steering_force_lever, 4.0f);
  EXPECT_EQ(car.ffb_damping_full, 16.0f);
  EXPECT_EQ(car.ffb_spring_fast, 32.0f);
  EXPECT_EQ(car.ffb_spring_slow, 256.0f);
  // 540 / 16 is 33.75 degrees, which is 0.589048623 radians.
  EXPECT_NEAR(car.max_steer_angle, 0.589048623, 1e-7);
  // The scale is the rear tyre's curve_d over -1000 (36.312058 gives -0.036312058), and the gain
  // below is 38.4 times the scale. Both relations hold for the newer game's figures too, so a
  // change to the rear tyre moves these checks as well.
  EXPECT_NEAR(car.steering_force_scale, -0.036312058, 1e-8);
  EXPECT_NEAR(car.ffb_gain, -1.39438303, 1e-6);
}

TEST_F(CarSetup, NewerGameCarCarriesItsMassFactorAndOneBox) {
  active_game = 2;
  CarSimRecord car{};
  car.mass_factor = 1.5f;
  car.car_choice = 9; // the newer game has one box whatever the choice
  init_car_dynamics(car, neov::car_model);

  // The mass factor multiplies the weight: 1.5 x 3525 is about 5287.5, and a quarter of that is
  // the static load in the curves below.
  EXPECT_NEAR(car.weight, 5287.499822, 1e-3);
  EXPECT_EQ(car.front_brake_share, 0.3f);
  EXPECT_EQ(car.brake_capacity, (std::array<float, 4>{}));
  EXPECT_EQ(car.body_corner[0], (Vec3{6.2f, 3, -2}));
  EXPECT_EQ(car.body_corner[3], (Vec3{-5.9f, -3, -2}));
  EXPECT_NEAR(car.bounding_radius, 7.17216843, 1e-6);
  EXPECT_EQ(car.torque_table, &neov::engine_torque_table);
  EXPECT_EQ(car.second_table, &neov::engine_torque_table);
  EXPECT_EQ(car.clutch_capacity, 1000.0f);
  EXPECT_EQ(car.rpm_step, 1100);
  EXPECT_EQ(car.gear_ratios, (std::array<float, 6>{-3.1f, 0, 3.1f, 1.75f, 1.25f, 1.0f}));
  EXPECT_EQ(car.gear_torque_factor, (std::array<float, 4>{}));
  EXPECT_EQ(car.shift_up_speed, 1047.19751f);

  // Against the older car's front curve, 1.5 times the load multiplies slide_slope by 1.5 and
  // divides curve_d by 1.5, curve_a by 1.5² and curve_b by 1.5³ (32.7908 / 3.375 = 9.7158). The
  // grip values do not change with load.
  const std::array<double, 12> front{1321.874955, 0.644414041,  12.1040193, 18.7829851,
                                     9.71579549,  37.5659702,   29.1473865, 1.6,
                                     0.752941176, 0.0884665227, 18181.818,  0.1};
  const std::array<double, 12> rear{1321.874955, 0.346992176,  24.2080386, 69.7653732,
                                    67.0191607,  139.530746,   201.057482, 1.48571429,
                                    0.649219688, 0.0708312501, 18181.818,  0.1};
  expect_near_relative(curve_of(car.wheel[1]), front, "front");
  expect_near_relative(curve_of(car.wheel[3]), rear, "rear");
  EXPECT_NEAR(car.steering_force_scale, -0.0242080386, 1e-8);
  EXPECT_NEAR(car.ffb_gain, -0.929588684, 1e-6);

  // A weight factor of 1.1 gives 1.1 times the older game's weight of the same mass.
  car.mass_factor = 1.1f;
  init_car_dynamics(car, neov::car_model);
  const float newer_weight = car.weight;
  // The same record is set up again with its mass factor still 1.1. The ratio below holds only if
  // the older model ignores that factor, and if no weight carries over from the call before.
  init_car_dynamics(car, cgm::car_models[0]);
  EXPECT_FLOAT_EQ(newer_weight, car.weight * 1.1f);
}

// The game comes from the model, not from the game that runs: each game's car set up while the
// other game is active gets its own box, tables, brakes and weight.
TEST_F(CarSetup, TheModelNotTheActiveGameChoosesTheRules) {
  active_game = 1;
  CarSimRecord newer{};
  newer.mass_factor = 1.5f;
  newer.car_choice = 3;
  init_car_dynamics(newer, neov::car_model);
  EXPECT_EQ(newer.torque_table, &neov::engine_torque_table);
  EXPECT_EQ(newer.second_table, &neov::engine_torque_table);
  EXPECT_EQ(newer.front_brake_share, 0.3f);
  EXPECT_EQ(newer.brake_capacity, (std::array<float, 4>{}));
  EXPECT_EQ(newer.body_corner[0], (Vec3{6.2f, 3, -2}));
  EXPECT_NEAR(newer.weight, 5287.499822, 1e-3);
  EXPECT_NEAR(newer.wheel[1].static_load, 1321.874955, 1e-3);

  active_game = 2;
  // The factor of 1.5 is set on purpose: the older car must still weigh 3525, although the active
  // game is the one whose cars use the factor.
  CarSimRecord older{};
  older.mass_factor = 1.5f;
  older.car_choice = 3;
  init_car_dynamics(older, cgm::car_models[0]);
  EXPECT_EQ(older.torque_table, &cgm::engine_torque_table);
  EXPECT_EQ(older.second_table, &cgm::second_torque_table);
  EXPECT_EQ(older.front_brake_share, 0.0f);
  EXPECT_GT(older.brake_capacity[0], 0.0f);
  EXPECT_EQ(older.body_corner[0], (Vec3{6.25f, 3, -2}));
  EXPECT_NEAR(older.weight, 3524.999881, 1e-3);
}

TEST_F(CarSetup, ModelNumberAndBoxChoiceAreKeptInRange) {
  active_game = 1;
  // Negative numbers become 0, while numbers past the last model wrap by four: 5 gives 1 and 7
  // gives 3.
  const struct { std::int16_t given, kept; } models[] = {{0, 0}, {-3, 0}, {1, 1}, {3, 3}, {5, 1}, {7, 3}};
  for (const auto& m : models) {
    CarSimRecord car{};
    car.car_model = m.given;
    reset_car_dynamics(car);
    EXPECT_EQ(car.car_model, m.kept) << m.given;
    // Checking a ratio as well shows that the set-up read the table entry of the kept number, not
    // just that the number was corrected.
    EXPECT_EQ(car.gear_ratios[3], cgm::car_models[static_cast<std::size_t>(m.kept)].gear_ratios[3]);
  }
  // car_choice holds four bits; choices past the twelve boxes take the last one.
  CarSimRecord car{};
  car.car_choice = 15;
  init_car_dynamics(car, cgm::car_models[0]);
  EXPECT_EQ(car.body_corner[0].x, 6.25f);
  EXPECT_EQ(car.body_corner[2].x, -5.5f);
}

TEST_F(CarSetup, EqualBrakeShareGivesTheRearWheelsTheFrontCapacity) {
  active_game = 1;
  // This is a copy, so the changes below do not reach the shared model table that the other tests
  // read.
  CarModel model = cgm::car_models[0];
  model.brake_value = 0.5f;
  // The tyres must match too, because capacity depends on grip: with its own rear tyre the car
  // would not get equal capacities from an equal share.
  model.rear_tyre = model.front_tyre;
  CarSimRecord car{};
  init_car_dynamics(car, model);
  EXPECT_NEAR(car.brake_capacity[2], car.brake_capacity[0], 1e-3);
  // This is the front capacity of the first test, where the share was 1. Finding it again at 0.5
  // shows that the share scales the rear brakes and leaves the front ones alone.
  EXPECT_NEAR(car.brake_capacity[3], 5040.74983, 1e-2);
}

} // namespace
} // namespace tvl::game
