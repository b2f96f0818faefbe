// The newer game's force elements.
#include "neov/force_elements.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::neov {

using game::CarSimRecord;
using game::ForceElement;
using game::Vec3;

namespace {

constexpr std::int32_t acts_in_air = 0x1;
constexpr std::int32_t acts_on_ground = 0x2;
constexpr std::int32_t no_force = 0x8;
constexpr std::int32_t no_torque = 0x10;
constexpr std::int32_t prepared = 0x20;

// Ground: a downforce ahead of the centre (0) and side-slip resistance at the tail (5, set by the
// car class). Air: a tail fin (1) and tail plane (2), torque only. Always: drag along the car
// (3, its coefficient set every tick from the ground under the wheels). Element 4 stays idle.
constexpr std::array<ForceElement, game::force_element_count> default_elements{{
    {0x2, 0.0f, {1.0f, 0.0f, -2.0f}, {0.287f, 0.0f, -0.958f}, 2.0f},
    {0xD, 0.0f, {-5.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 4.0f},
    {0xD, 0.0f, {-5.0f, 0.0f, 0.0f}, {0.1f, 0.0f, -1.0f}, 2.0f},
    {0x13, 0.0f, {0.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, 0.0f},
    {0x1, 0.0f, {-5.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 0.0f},
    {0x2, 0.0f, {-5.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.0f},
    {0, 0.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f},
}};

std::array<ForceElement, game::force_element_count>* elements_of(std::int16_t car) {
  if (car < 0 || static_cast<std::size_t>(car) >= game::car_slot_count) return nullptr;
  return &game::car_sim_records[static_cast<std::size_t>(car)].force_elements;
}

} // namespace

void load_default_force_elements(CarSimRecord& car) { car.force_elements = default_elements; }

void apply_force_element(CarSimRecord& car, ForceElement& e, bool in_air) {
  if (e.coefficient == 0.0f || car.speed <= 0.001f) return;
  if ((e.flags & (in_air ? acts_in_air : acts_on_ground)) == 0) return;
  if ((e.flags & prepared) == 0) {
    const float l = length(e.direction);
    if (l <= 1e-7f) {
      // A broken element ends the list for good.
      e.flags = 0;
      return;
    }
    e.direction = {e.direction.x / l, e.direction.y / l, e.direction.z / l};
    e.lever_length = length(e.lever);
    e.flags |= prepared;
    if (e.lever_length < 1e-7f) {
      e.flags |= no_torque;
      e.lever_length = 0.0f;
    }
  }
  // Opposes the motion along the element's line, growing with the square of the speed.
  const float s = game::dot(car.velocity, e.direction) / car.speed;
  const double speed = car.speed;
  const auto f = static_cast<float>(double{e.coefficient} * (double{s} * -0.003) * speed * speed);
  const Vec3 force = e.direction * f;
  if ((e.flags & no_torque) == 0) car.torque_sum = car.torque_sum + game::cross(e.lever, force);
  if ((e.flags & no_force) != 0) return;
  if (e.lever_length > 0.001f) {
    // Only the part along the lever moves the centre of mass.
    car.force_sum = car.force_sum + e.lever * (game::dot(e.lever, force) / (e.lever_length * e.lever_length));
  } else {
    car.force_sum = car.force_sum + force;
  }
}

void apply_force_elements(CarSimRecord& car) {
  if (car.driven_here != 0) return;
  const bool in_air =
      std::all_of(car.surface_kind.begin(), car.surface_kind.end(), [](auto k) { return k == 6; });
  for (ForceElement& e : car.force_elements) {
    if (e.flags == 0) break;
    apply_force_element(car, e, in_air);
  }
  car.torque_sum = car.torque_sum - car.torque_sum * (car.torque_damping * 0.01f);
}

void set_element_gain(std::int16_t car, float value) {
  if (auto* e = elements_of(car)) (*e)[5].coefficient = value;
}

void set_element_drag(std::int16_t car, float value) {
  if (auto* e = elements_of(car)) {
    (*e)[1].coefficient = 4.0f * value;
    (*e)[2].coefficient = 2.0f * value;
  }
}

void set_surface_drag(std::int16_t car, float coefficient) {
  if (auto* e = elements_of(car)) (*e)[3].coefficient = coefficient;
}

} // namespace tvl::neov
