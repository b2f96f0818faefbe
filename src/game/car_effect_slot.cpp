// The car-part callback rules both games share.
#include "game/car_effect_slot.hpp"

#include "game/camera_control.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/object_tree.hpp"
#include "game/random_numbers.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tvl::game {

namespace {

// Manages the slots behind a car's moving parts and the look of the scene nodes they hold. A slot
// is installed with a node and a callback; step_wheel_slot then reads both car records, moves the
// slot's clock and spin angle on, and returns the wheel's height and turn for the caller to place.
// For the viewed car it also feeds road_shake, which the sway camera shares. Node indices are
// range-checked before the object tree is touched.
constexpr std::uint32_t ghost_flag = 0x8;
constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
// A shake value below this would make the camera sink into the car.
constexpr float shake_floor = -0.8f;

bool valid_node(std::int32_t node) { return node >= 0 && node < object_tree.node_count(); }

} // namespace

CarEffectSlot& install_effect_slot(CarEffectSlot& slot, std::int32_t car, std::int32_t node,
                                   std::uint64_t parameter, CarEffectCallback callback) {
  // The whole slot is reset first, so value and extra start at 0 whatever effect held it before.
  slot = CarEffectSlot{};
  slot.car_index = static_cast<std::int16_t>(car);
  slot.start_time = static_cast<std::int32_t>(millisecond_clock.load());
  slot.render_object = node;
  slot.parameter = parameter;
  slot.callback = callback;
  return slot;
}

void release_effect_slot(CarEffectSlot& slot) {
  if (valid_node(slot.render_object)) object_tree.hide_branch(slot.render_object, 0);
  slot.render_object = -1;
  slot.parameter = 0;
  slot.callback = nullptr;
}

void set_node_shown(std::int32_t node, bool shown) {
  if (!valid_node(node)) return;
  const bool hidden = (object_tree.node(node).flags & (node_model_hidden | node_branch_hidden)) != 0;
  if (shown && hidden) object_tree.show_branch(node, 0);
  if (!shown && !hidden) object_tree.hide_branch(node, 0);
}

void set_node_model(std::int32_t node, AssetHandle model) {
  if (!valid_node(node)) return;
  ObjectNode& n = object_tree.node(node);
  if (n.model == model) return;
  n.model = model;
  ++n.change_count;
}

void apply_reset_translucency(std::int32_t node, std::int32_t car, std::uint8_t n) {
  if (!valid_node(node) || car < 0 || car >= static_cast<std::int32_t>(car_slot_count)) return;
  const auto c = static_cast<std::size_t>(car);
  const bool ghost = (car_race_records[c].flags & ghost_flag) != 0;
  if (!ghost) {
    object_tree.set_translucency_if_changed(node, false, 255);
    return;
  }
  const bool solid_look = c == viewed_car || car_sim_records[c].reset_countdown < 0;
  object_tree.set_translucency_if_changed(node, true, solid_look ? n : std::uint8_t{0});
}

float wheel_bump(std::size_t car, std::size_t wheel) {
  const CarRaceRecord& race = car_race_records[car];
  if (race.surface_code[wheel] != 1) return 0.0f;
  return random_float(std::min(0.6f, std::fabs(race.speedometer) / 20.0f));
}

void shake_viewed_car(std::size_t car, std::size_t wheel) {
  const CarRaceRecord& race = car_race_records[car];
  const float speed = std::fabs(race.speedometer);
  float bump = (random_float(2.0f) - 1.0f) * std::min(1.5f, speed / 100.0f);
  if (race.surface_code[wheel] != 1) bump *= 0.1f;
  // A decaying sum: one call keeps three quarters of the old shake and adds the new bump. Without
  // a bump 0.8 falls to 0.6, or to 0.5 on surface 6.
  float shake = 0.75f * road_shake + bump;
  if (race.surface_code[wheel] == 6) shake -= 0.125f * road_shake;
  road_shake = std::max(shake, shake_floor);
}

float step_wheel_spin(float angle, float rate, float elapsed_ms, bool even) {
  if (std::fabs(rate) < 0.015f) return angle;
  // Converts milliseconds to seconds: a rate of 50 over 16 ms turns the wheel by 0.8 radians, or
  // by -0.8 for an even one.
  angle += rate * elapsed_ms * (even ? -0.001f : 0.001f);
  // A long frame at a high rate turns many times: no loop for each turn.
  if (std::fabs(angle) > 8.0f * two_pi) angle = std::fmod(angle, two_pi);
  while (angle > two_pi) angle -= two_pi;
  while (angle < -two_pi) angle += two_pi;
  return angle;
}

Matrix3 wheel_orientation(float spin, float steer, bool turned) {
  // The half turn reverses the axle, so the negative spin that step_wheel_spin gives even wheels
  // rolls them the same way as the others. Both functions must get the same even flag.
  const float yaw = steer + (turned ? std::numbers::pi_v<float> : 0.0f);
  const float cs = std::cos(spin), ss = std::sin(spin), cy = std::cos(yaw), sy = std::sin(yaw);
  // Rows: yaw about the vertical after the spin about the axle (scene x).
  return {cy, sy * ss, sy * cs, 0.0f, cs, -ss, -sy, cy * ss, cy * cs};
}

WheelFrame step_wheel_slot(CarEffectSlot& slot, std::size_t car, std::size_t wheel) {
  const CarRaceRecord& race = car_race_records[car];
  const CarSimRecord& sim = car_sim_records[car];
  WheelFrame frame;
  // The clamp covers suspension and bump together: 0.4 with a jolt of 0.3 gives 0.5, not 0.7.
  frame.height = std::clamp(sim.render_suspension[wheel] + wheel_bump(car, wheel), 0.0f, 0.5f);
  if (car == viewed_car) shake_viewed_car(car, wheel);
  const std::int32_t now = now_ms();
  const auto elapsed = static_cast<float>(now - slot.start_time);
  // Restamped at each step, so a second call in one frame adds almost no spin but shakes the
  // camera again.
  slot.start_time = now;
  frame.rate = race.wheel_speed[wheel];
  const bool even = wheel % 2 == 0;
  slot.value = step_wheel_spin(slot.value, frame.rate, elapsed, even);
  frame.turn = wheel_orientation(slot.value, wheel < 2 ? sim.steer_angle : 0.0f, even);
  return frame;
}

} // namespace tvl::game
