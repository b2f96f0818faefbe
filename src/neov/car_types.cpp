// The newer game's car classes and the switch that applies one to a car.
#include "neov/car_types.hpp"

#include "game/car_dynamics.hpp"
#include "game/car_model.hpp"
#include "game/car_setup.hpp"

namespace tvl::neov {

// rear_force_blend, mass_factor, accel_factor, gear_ratio_factor, shift_speed_factor,
// tyre_grip_factor x 4, torque_factor, clutch_factor, element_gain_base, torque_damping,
// hang_factor, element_drag_base, yaw_assist, surface_drag_base.
const std::array<CarClassRow, car_class_count> car_class_table{{
    {0, 1.5f, 1, 1.15f, 1, 1, 1, 1, 1, 1.3f, 1.3f, 1, 1, 0.1f, 1, 120, 3},
    {0.5f, 1.5f, 1, 1.13f, 1, 1, 1, 1, 1, 1.4f, 1.4f, 0, 1, 0.1f, 0.5f, 75, 3},
    {1, 1.5f, 1, 1.1f, 1, 1, 1, 1, 1, 1.5f, 1.5f, 0, 1, 0.1f, 0.2f, 0, 3},
    {0, 1.5f, 1, 1.2f, 1, 1, 1, 1, 1, 1.2f, 1.2f, 0, 1, 0.1f, 0.0005f, 0, 0},
    {1, 1.4f, 1, 1.25f, 1, 0.35f, 0.35f, 0.35f, 0.35f, 2, 2, 0, 1, 0.1f, 1, 0, 0},
    {0, 0.5f, 1, 1.2f, 1, 1.5f, 2.1f, 1.5f, 2.1f, 1.2f, 1.2f, 0, 1, 0.2f, 0, 0, 0},
    {0, 2.5f, 1, 1.2f, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0.2f, 0, 0, 0},
    {1, 2, 1, 1, 1, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 0, 1, 0.2f, 1, 0, 5},
    {0, 1.5f, 1, 1.3f, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0.6f, 0.6f, 0, 1, 0.2f, 0, 150, 10},
    {1, 2, 1, 0.85f, 1, 1.5f, 1.5f, 1.5f, 1.5f, 2.1f, 2.1f, 0, 1, 0.2f, 1, 0, 5},
}};

namespace {

// Scales the class's two base values into force elements 5, 1 and 2. Class 0 has both at 1 and
// gets 20, 4 and 2; class 1 has 0 and 0.5 and gets 0, 2 and 1.
void set_element_coefficients(game::CarSimRecord& car) {
  car.force_elements[5].coefficient = car.element_gain_base * 20.0f;
  car.force_elements[1].coefficient = car.element_drag_base * 4.0f;
  car.force_elements[2].coefficient = car.element_drag_base * 2.0f;
}

} // namespace

// Recomputes what depends on the tuning fields, which must already be in the record. Classes 0 to
// 2 get just the element coefficients; their weight, steering force values and tyre curves are
// left as they are.
void refresh_car_type(game::CarSimRecord& car) {
  if (car.car_class > 2) {
    // The two heaviest cheat cars keep the normal cars' weight factor for their weight.
    const float factor = car.car_class == 7 || car.car_class == 9 ? 1.5f : car.mass_factor;
    car.weight = car.mass * factor * game::gravity;
    car.gravity_force.z = car.weight;
    // The weight has to be set before this, since the steering scale divides by the rear share of
    // it. A zero wheelbase or weight gives a scale of 0 instead of a division by zero.
    const float rear_share = car.wheelbase != 0.0f ? car.wheel_offset[2].x / car.wheelbase : 0.0f;
    const float denominator = rear_share * car.weight;
    car.steering_force_scale =
        denominator != 0.0f ? car.steering_force_lever * car.steering_ratio / denominator : 0.0f;
    // The steering ratio cancels out again, leaving lever * 614.4 / denominator, but a ratio of 0
    // still needs its own guard.
    car.ffb_gain = car.steering_ratio != 0.0f ? car.steering_force_scale * 614.4f / car.steering_ratio : 0.0f;
    game::init_car_tyre_curves(car, car_model);
  }
  set_element_coefficients(car);
}

void set_car_type(std::int16_t car, std::int32_t car_class) {
  // The signs are tested before the casts, because a negative number cast to size_t would turn
  // into a huge index.
  if (car < 0 || std::size_t(car) >= game::car_slot_count || car_class < 0 ||
      std::size_t(car_class) >= car_class_count)
    return;
  game::CarSimRecord& r = game::car_sim_records[std::size_t(car)];
  const CarClassRow& row = car_class_table[std::size_t(car_class)];
  r.tuning_set = 1;
  r.car_class = std::uint8_t(car_class);
  r.rear_force_blend = row[0];
  r.mass_factor = row[1];
  r.accel_factor = row[2];
  r.gear_ratio_factor = row[3];
  r.shift_speed_factor = row[4];
  r.tyre_grip_factor = {row[5], row[6], row[7], row[8]};
  r.torque_factor = row[9];
  r.clutch_factor = row[10];
  r.element_gain_base = row[11];
  r.torque_damping = row[12];
  r.hang_factor = row[13];
  r.element_drag_base = row[14];
  r.yaw_assist = row[15];
  r.surface_drag_base = row[16];
  // Last, because it reads the class and factors copied above.
  refresh_car_type(r);
}

// Derives the values again from the fields the car now holds, without copying the class row, so
// tuning changed since then is kept.
void refresh_current_car_type(std::int16_t car) {
  if (car < 0 || std::size_t(car) >= game::car_slot_count) return;
  refresh_car_type(game::car_sim_records[std::size_t(car)]);
}

void reset_car_types() {
  for (std::size_t i = 0; i < game::car_slot_count; ++i) set_car_type(std::int16_t(i), 0);
}

} // namespace tvl::neov
