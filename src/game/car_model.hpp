// The constant car-model blocks a car reset copies into a simulation record: model parameters,
// tyre blocks, engine torque tables and the collision boxes.
#pragma once

#include "game/vec3.hpp"

#include <array>
#include <cstdint>

namespace tvl::game {

// Which game's twin of the car rules applies.
enum class CarRules : std::uint8_t { older, newer };

// One axle's tyre block; wheels 0 and 1 use the front block, 2 and 3 the rear.
struct TyreParams {
  float radius = 0.0f;
  float lateral_stiffness = 0.0f;
  float lateral_damping = 0.0f;
  float cornering_stiffness = 0.0f;
  float friction = 0.0f;
  float wheel_inv_inertia = 0.0f;
};

// Engine torque (lb ft): rows by accelerator, columns by rpm / rpm_step.
using EngineTorqueTable = std::array<std::array<std::int16_t, 12>, 10>;

struct CarModel {
  float mass = 0.0f;
  Vec3 inertia{};
  std::array<float, 4> spring_rate{};
  std::array<float, 2> anti_roll_rate{};
  std::array<float, 4> bump_damping{};
  std::array<float, 4> rebound_damping{};
  float steering_ratio = 0.0f;
  float steering_force_lever = 0.0f;
  std::int16_t ffb_damping_full = 0;
  std::int16_t ffb_spring_fast = 0;
  std::int16_t ffb_spring_slow = 0;
  float drag_coefficient = 0.0f;
  float rolling_drag = 0.0f;
  const TyreParams* front_tyre = nullptr;
  const TyreParams* rear_tyre = nullptr;
  // Hub positions relative to the centre of mass, wheel order.
  std::array<Vec3, 4> wheel_offset{};
  // Newer game: front share of the brake torque; older game: the share in the brake capacities.
  float brake_value = 0.0f;
  float engine_inertia = 0.0f;
  float final_drive = 0.0f;
  float clutch_capacity = 0.0f;
  std::uint8_t rear_axle_locked = 0;
  std::uint8_t load_split_drive = 0;
  std::array<float, 4> gear_torque_factor{};
  // Gears -1, 0, 1, 2, 3, 4.
  std::array<float, 6> gear_ratios{};
  std::int16_t rpm_step = 0;
  std::int16_t gear_count = 0;
  float shift_up_speed = 0.0f;
  float shift_down_speed = 0.0f;
  // The game the model belongs to: its set-up follows that game's rules whatever game runs.
  CarRules rules = CarRules::older;
};

// A collision box: front length, rear length, half width, height (ft).
struct CarBox {
  float front = 0.0f;
  float rear = 0.0f;
  float half_width = 0.0f;
  float height = 0.0f;
};

extern const TyreParams front_tyre_params;
extern const TyreParams rear_tyre_params;

} // namespace tvl::game

namespace tvl::cgm {

// Four models, by a simulation record's car_model 0..3.
extern const std::array<game::CarModel, 4> car_models;
extern const game::EngineTorqueTable engine_torque_table;
// Used on surface kind 1 at speed.
extern const game::EngineTorqueTable second_torque_table;
// One box per car choice 0..11.
extern const std::array<game::CarBox, 12> car_boxes;

} // namespace tvl::cgm

namespace tvl::neov {

extern const game::CarModel car_model;
extern const game::EngineTorqueTable engine_torque_table;
extern const game::CarBox car_box;

} // namespace tvl::neov
