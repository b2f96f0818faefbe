// The newer game's car part effect slots.
#include "neov/car_part_effects.hpp"

#include "assets/object_loader_registry.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/object_tree.hpp"
#include "neov/car_models.hpp"
#include "neov/race_camera.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::neov {

namespace {

using game::CarEffectSlot;

constexpr std::uint32_t braking_flag = 0x1000;
constexpr std::uint32_t wreck_flag = 0x10;
constexpr std::uint8_t body_reset_translucency = 79;
constexpr std::uint8_t wheel_reset_translucency = 95;
// The body's marker: reflective while whole, plain as a wreck.
constexpr std::int8_t whole_body_marker = game::car_body_marker;
constexpr std::int8_t wreck_body_marker = -1;
constexpr float sky_reflection = 0.6f;
constexpr float tunnel_reflection = 1.8f;

bool valid_car(std::int32_t car) { return car >= 0 && car < 8; }

std::size_t car_of(const CarEffectSlot& slot) {
  return static_cast<std::size_t>(std::clamp<std::int32_t>(slot.car_index, 0, 7));
}

// Views 1 and 2 look from inside the viewed car, view 0 from its front.
bool close_view(std::size_t car) { return car == game::viewed_car && camera_view < view_chase; }

bool wrecked(std::size_t car) { return (game::car_race_records[car].flags & wreck_flag) != 0; }

CarEffectSlot& install(std::int32_t car, std::size_t index, std::int32_t node, std::uint64_t parameter,
                       game::CarEffectCallback callback) {
  return game::install_effect_slot(game::car_race_records[static_cast<std::size_t>(car)].effect_slot[index],
                                   car, node, parameter, callback);
}

std::int32_t car_object(std::int32_t car, std::size_t k) {
  const std::int32_t node = car_object_table[static_cast<std::size_t>(car)][k];
  // 0 marks an object not made.
  return node > 0 ? node : -1;
}

} // namespace

// value: the road zone the reflection was last set for (-1 none yet).
void update_body(CarEffectSlot& slot, std::int32_t run) {
  if (run == 0) return game::release_effect_slot(slot);
  const std::size_t car = car_of(slot);
  const std::int32_t node = slot.render_object;
  if (node < 0 || node >= game::object_tree.node_count()) return;
  const bool wreck = wrecked(car);
  game::set_node_model(node, car_model_handle(car, wreck ? bare_car_model : car_model_of(car)));
  game::object_tree.node(node).marker = wreck ? wreck_body_marker : whole_body_marker;
  // From the in-car view the eye sits inside the viewed car's body, whichever car a demo race
  // watches.
  game::set_node_shown(node, !(car == game::viewed_car && camera_view == view_in_car));
  const std::uint8_t zone = game::car_race_records[car].road_zone;
  if (static_cast<float>(zone) != slot.value) {
    slot.value = static_cast<float>(zone);
    AssetHandle texture = no_asset;
    find_texture_handle(zone != 0 ? "REF_BTUNNEL" : "REF_BCLOUD", &texture);
    if (asset_handle_valid(texture))
      set_car_reflection(car, texture, zone != 0 ? tunnel_reflection : sky_reflection);
  }
  game::apply_reset_translucency(node, slot.car_index, body_reset_translucency);
}

void update_brake_light(CarEffectSlot& slot, std::int32_t run) {
  if (run == 0) return game::release_effect_slot(slot);
  const std::size_t car = car_of(slot);
  const std::uint32_t flags = game::car_race_records[car].flags;
  const bool lit =
      (flags & braking_flag) != 0 && !wrecked(car) && !game::time_out_coasting && !close_view(car);
  game::set_node_shown(slot.render_object, lit);
}

// parameter: the wheel; value: its spin angle.
void update_wheel_blur(CarEffectSlot& slot, std::int32_t run) {
  if (run == 0) return game::release_effect_slot(slot);
  const std::size_t car = car_of(slot);
  const std::int32_t node = slot.render_object;
  if (node < 0 || node >= game::object_tree.node_count()) return;
  // A wreck wears the hulk, which has no wheels of its own to stand on.
  if (close_view(car) || wrecked(car)) {
    game::set_node_shown(node, false);
    return;
  }
  game::set_node_shown(node, true);
  const auto wheel = static_cast<std::size_t>(slot.parameter & 3);
  const game::WheelFrame frame = game::step_wheel_slot(slot, car, wheel);
  // The hub in the axes the car's models are built in (across, vertical, forward), moved by the
  // height along the vertical.
  const game::Vec3& hub = game::car_race_records[car].wheel_offset[wheel];
  const game::Vec3 at{-hub.y, hub.z + frame.height, hub.x};
  game::object_tree.set_transform(node, &at, &frame.turn);
  game::set_node_model(node, car_part_model(car, std::fabs(frame.rate) >= game::wheel_blur_rate
                                                     ? car_part_wheel_blur
                                                     : car_part_wheel));
  game::apply_reset_translucency(node, slot.car_index, wheel_reset_translucency);
}

void attach_body_callback(std::int32_t car) {
  if (!valid_car(car)) return;
  install(car, body_effect_slot, car_object(car, car_object_body), 0, update_body).value = -1.0f;
}

void attach_brake_light_callback(std::int32_t car) {
  if (!valid_car(car)) return;
  install(car, brake_light_effect_slot, car_object(car, car_object_part), 0, update_brake_light);
}

void attach_wheel_blur_callback(std::int32_t car, std::int32_t wheel) {
  if (!valid_car(car) || wheel < 0 || wheel > 3) return;
  const auto w = static_cast<std::size_t>(wheel);
  install(car, first_wheel_blur_slot + w, car_object(car, car_object_first_wheel + w), w, update_wheel_blur);
}

} // namespace tvl::neov
