// The older game's car effect slots and the race's per-car objects.
#include "cgm/race_effects.hpp"

#include "cgm/car_effects.hpp"
#include "cgm/car_objects.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/race_state.hpp"
#include "game/camera_control.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/object_tree.hpp"
#include "game/race_state.hpp"
#include "game/random_numbers.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace tvl::cgm {

namespace {

using game::CarEffectSlot;
using game::object_tree;

// Tested against the flags word of the car's race record, which also packs the panel damage levels
// into its high bits, so a new flag must stay clear of the fields in part_damage_shift.
constexpr std::uint32_t braking_flag = 0x1000;
constexpr std::uint32_t wreck_flag = 0x10;
// Bits 24 to 27, the two 2-bit fields that part_damage_shift gives the rear right and rear left
// panels. The mask is non-zero as soon as either rear corner has a damage level above 0;
// update_brake_light uses it to put the light out.
constexpr std::uint32_t damage_display_bits = 0xF000000;
constexpr std::uint32_t right_scrape_flag = 1u << 7;
constexpr std::uint32_t left_scrape_flag = 1u << 8;
constexpr std::uint32_t hard_bump_flag = 1u << 11;
// The 2-bit damage level of each part in the flags: front right, front left, rear right, rear
// left, top.
constexpr std::array<int, 5> part_damage_shift{28, 30, 24, 26, 22};
// In the same part order as part_damage_shift. update_damage_part adds the damage level to these
// entries, so a part's models must follow one another from the undamaged one upwards.
constexpr std::array<std::size_t, 5> part_first_model{part_front_right, part_front_left, part_rear_right,
                                                      part_rear_left, part_top};
constexpr std::size_t part_wheel_blur = 2;

bool valid_node(std::int32_t node) { return node >= 0 && node < object_tree.node_count(); }

// Clamped so that a slot with an index out of range still addresses an existing record: -1 reads
// car 0.
std::size_t car_of(const CarEffectSlot& slot) {
  return static_cast<std::size_t>(std::clamp<std::int32_t>(slot.car_index, 0, game::car_slot_count - 1));
}

bool in_car_select() { return game::game_mode == car_select || game::game_mode == linked_car_select; }

bool is_viewed(std::size_t car) { return car == game::viewed_car; }

// Camera modes 1 and 2 look from inside the viewed car.
bool close_view(std::size_t car) { return is_viewed(car) && game::camera_mode <= game::camera_sway; }

bool wrecked(std::size_t car) { return (game::car_race_records[car].flags & wreck_flag) != 0; }

bool valid_car(std::int32_t car) { return car >= 0 && car < static_cast<std::int32_t>(game::car_slot_count); }

// The car index is not clamped here, so callers must have passed it through valid_car first. The
// returned slot lets a caller give it a starting value other than the installed one.
CarEffectSlot& install(std::int32_t car, std::size_t index, std::int32_t node, std::uint64_t parameter,
                       game::CarEffectCallback callback) {
  return game::install_effect_slot(game::car_race_records[static_cast<std::size_t>(car)].effect_slot[index],
                                   car, node, parameter, callback);
}

const CarObjects& objects_of(std::int32_t car) {
  return car_objects[static_cast<std::size_t>(std::clamp<std::int32_t>(car, 0, car_object_slots - 1))];
}

// Yields 0 to 3, or 0 for every part while damage display is off, which also brings already dented
// panels back to their undamaged model. Example: flags 0x20000000 and part 0 shift right by 28 to
// 2, and the mask keeps 2.
std::uint32_t part_damage(std::size_t car, std::size_t part) {
  if (show_damage == 0) return 0;
  return game::car_race_records[car].flags >> part_damage_shift[part] & 3;
}

} // namespace

void update_body(CarEffectSlot& slot, std::int32_t run) {
  // As in the other callbacks here, a zero run means the slot is being given up: it is released
  // and no object is touched.
  if (run == 0) return game::release_effect_slot(slot);
  if (in_car_select()) return;
  const std::size_t car = car_of(slot);
  const CarObjects& o = objects_of(slot.car_index);
  // The bumper camera would look out through the body, so the body is hidden, but for the viewed
  // car alone; the other cars go on to the normal path.
  if (is_viewed(car) && game::camera_mode == game::camera_bumper) {
    game::set_node_shown(slot.render_object, false);
    return;
  }
  game::set_node_shown(slot.render_object, true);
  // Chosen afresh on each run, so the car gets its own model back as soon as the wreck flag is
  // cleared, with no separate restore step.
  const std::int32_t model = wrecked(car) ? wreck_model : game::car_sim_records[car].car_choice;
  game::set_node_model(slot.render_object, car_model_handle(slot.car_index, model));
  // The hood follows the front right panel's damage and has two models per level, hence the
  // doubling: levels 0, 1 and 2 give offsets 0, 2 and 4. Level 3 is held at 2 and shares its
  // model.
  game::set_node_model(
      o.hood, car_part_handle(car, part_hood_right + 2 * std::min<std::uint32_t>(part_damage(car, 0), 2)));
  show_car_part(o.hood, close_view(car) && !wrecked(car));
  game::apply_reset_translucency(slot.render_object, slot.car_index, 96);
}

void update_brake_light(CarEffectSlot& slot, std::int32_t run) {
  if (run == 0) return game::release_effect_slot(slot);
  const std::size_t car = car_of(slot);
  const std::uint32_t flags = game::car_race_records[car].flags;
  // Braking alone is not enough: a wreck, coasting after the time has run out, a view from inside
  // the car or displayed rear damage each keep the light dark.
  const bool lit = (flags & braking_flag) != 0 && (flags & wreck_flag) == 0 && !game::time_out_coasting &&
                   !close_view(car) && !(show_damage != 0 && (flags & damage_display_bits) != 0);
  show_car_part(slot.render_object, lit);
}

// parameter: the spark (0 right, 1 left, 2 rear); value: frames lit so far, negative while it
// dies away.
void update_spark(CarEffectSlot& slot, std::int32_t run) {
  if (run == 0) return game::release_effect_slot(slot);
  const std::size_t car = car_of(slot);
  const std::int32_t node = slot.render_object;
  if (!valid_node(node)) return;
  const game::CarRaceRecord& race = game::car_race_records[car];
  const game::CarSimRecord& sim = game::car_sim_records[car];
  const auto spark = static_cast<std::size_t>(slot.parameter % 3);
  game::Vec3 at{};
  // The side sparks sit at wheels 2 and 3, moved 0.6 along the car's y axis in opposite
  // directions; the third sits midway between the two wheels. The offsets are in car axes, so the
  // shift has to come before to_scene.
  if (spark < 2) {
    at = race.wheel_offset[2 + spark];
    at.y += spark == 0 ? 0.6f : -0.6f;
  } else {
    at = (race.wheel_offset[2] + race.wheel_offset[3]) * 0.5f;
  }
  const game::Vec3 scene = game::to_scene(at);
  object_tree.set_transform(node, &scene, nullptr);
  const float speed = race.speedometer;
  bool lit = false;
  if (spark == 0) lit = (race.flags & right_scrape_flag) != 0 && speed > 5.0f;
  if (spark == 1) lit = (race.flags & left_scrape_flag) != 0 && speed > 5.0f;
  // Needs less speed than the side sparks, and an upside-down car throws it without any bump flag.
  if (spark == 2) lit = speed > 3.0f && (sim.upside_down != 0 || (race.flags & hard_bump_flag) != 0);
  std::int32_t frame = 0;
  if (lit) {
    // A negative value left from dying away counts as 0, so a new contact restarts the spark from
    // its first picture. The pictures then run 0, 1, 2 and, once the value has reached 3, flicker
    // at 2 plus a random step.
    const auto step = static_cast<std::int32_t>(std::max(slot.value, 0.0f));
    frame = step < 3 ? step : 2 + static_cast<std::int32_t>(game::random_uniform(4));
    slot.value = static_cast<float>(std::min(step + 1, 3));
  } else {
    // Dies away over at most three frames.
    if (slot.value > 0.0f) slot.value = -std::min(slot.value, 3.0f);
    // The value was turned negative above and now climbs to zero. From 3 it goes to -2, then -1,
    // both drawn with picture 2, then 0, which hides the node; a spark lit for a single frame goes
    // from 1 to -1 to 0 and vanishes at once.
    if (slot.value < 0.0f) slot.value += 1.0f;
    if (slot.value >= 0.0f) {
      slot.value = 0.0f;
      game::set_node_shown(node, false);
      return;
    }
    frame = 2;
  }
  set_node_race_texture(node, static_cast<std::size_t>(frame));
  game::set_node_shown(node, true);
}

// parameter: the wheel; value: its spin angle.
void update_wheel(CarEffectSlot& slot, std::int32_t run) {
  if (run == 0) return game::release_effect_slot(slot);
  const std::size_t car = car_of(slot);
  const std::int32_t node = slot.render_object;
  if (!valid_node(node)) return;
  const auto wheel = static_cast<std::size_t>(slot.parameter & 3);
  // This return comes before step_wheel_slot, so the slot's spin is not stepped here while the
  // wheel is hidden.
  if (wrecked(car) || (is_viewed(car) && game::camera_mode == game::camera_bumper)) {
    game::set_node_shown(node, false);
    return;
  }
  game::set_node_shown(node, true);
  const game::WheelFrame frame = game::step_wheel_slot(slot, car, wheel);
  game::Vec3 at = game::to_scene(game::car_race_records[car].wheel_offset[wheel]);
  // Added after the conversion because the height is along the scene's y axis, not the car's.
  at.y += frame.height;
  object_tree.set_transform(node, &at, &frame.turn);
  // The absolute rate makes a wheel spinning backwards blur as well.
  game::set_node_model(
      node,
      car_part_handle(car, std::fabs(frame.rate) >= game::wheel_blur_rate ? part_wheel_blur : part_wheel));
  game::apply_reset_translucency(node, slot.car_index, 96);
}

// parameter: the part; value: the damage level shown.
void update_damage_part(CarEffectSlot& slot, std::int32_t run) {
  if (run == 0) return game::release_effect_slot(slot);
  if (in_car_select()) return;
  const std::size_t car = car_of(slot);
  const auto part = static_cast<std::size_t>(slot.parameter % 5);
  const std::uint32_t level = part_damage(car, part);
  // The model is set on a change of level only. The attach function starts the value at -1, which
  // equals no level, so the first run sets the model even for an undamaged part.
  if (static_cast<float>(level) != slot.value) {
    slot.value = static_cast<float>(level);
    game::set_node_model(slot.render_object, car_part_handle(car, part_first_model[part] + level));
  }
  // Outside the level check, because wrecking and camera changes alter what is visible without
  // altering the damage.
  show_car_part(slot.render_object, !wrecked(car) && !close_view(car));
  game::apply_reset_translucency(slot.render_object, slot.car_index, 80);
}

// value: the road zone the reflections were last set for (-1 none yet). Every part's slot sets the
// whole car's reflections, so a change costs one call per part.
void update_part_reflection(CarEffectSlot& slot, std::int32_t run) {
  if (run == 0) return game::release_effect_slot(slot);
  const std::size_t car = car_of(slot);
  const std::uint8_t zone = game::car_race_records[car].road_zone;
  // Road zones are unsigned 8-bit numbers, which a float holds exactly, so the comparison is
  // reliable and the starting -1 matches no zone.
  if (static_cast<float>(zone) != slot.value) {
    slot.value = static_cast<float>(zone);
    if (zone == 1)
      set_car_part_reflections(slot.car_index, 37, 36, 1.8f);
    else if (zone == 2)
      set_car_part_reflections(slot.car_index, 35, 34, 1.8f);
    else
      set_car_part_reflections(slot.car_index, game::current_track == 3 ? 38 : 33, 32, 0.6f);
  }
}

void attach_body_callback(std::int32_t car) {
  if (!valid_car(car)) return;
  install(car, body_effect_slot, objects_of(car).body, 0, update_body);
}

void attach_light_callback(std::int32_t car) {
  if (!valid_car(car)) return;
  install(car, light_effect_slot, objects_of(car).brakes, 0, update_brake_light);
}

void attach_spark_callbacks(std::int32_t car) {
  if (!valid_car(car)) return;
  for (std::size_t k = 0; k < 3; ++k)
    install(car, first_spark_slot + k, objects_of(car).sparks[k], k, update_spark);
}

void attach_wheel_callback(std::int32_t car, std::int32_t wheel) {
  if (!valid_car(car) || wheel < 0 || wheel > 3) return;
  const auto w = static_cast<std::size_t>(wheel);
  install(car, first_wheel_slot + w, objects_of(car).wheels[w], w, update_wheel);
}

void attach_damage_part_callback(std::int32_t car, std::int32_t part) {
  if (!valid_car(car) || part < 0 || part > 4) return;
  const auto p = static_cast<std::size_t>(part);
  const CarObjects& o = objects_of(car);
  // Parts 0 to 3 index the four side panels; the top panel is a separate member, so part 4 must
  // not reach the array.
  const std::int32_t node = p < 4 ? o.side_panels[p] : o.top_panel;
  install(car, first_damage_part_slot + p, node, p, update_damage_part).value = -1.0f;
}

void attach_reflection_callback(std::int32_t car, std::int32_t part) {
  if (!valid_car(car) || part < 0 || part > 3) return;
  const auto p = static_cast<std::size_t>(part);
  // The panel itself belongs to its damage slot; this slot only switches the reflections.
  install(car, first_reflection_slot + p, -1, p, update_part_reflection).value = -1.0f;
}

// Fills slots 1 to 18 of the layout in the header, with slots 3 to 5 left alone in a demo race.
// The top panel has damage but no reflection slot, so it is attached after the loop.
void attach_car_part_effects(std::int32_t car) {
  attach_body_callback(car);
  attach_light_callback(car);
  if (game::demo_race == 0) attach_spark_callbacks(car);
  for (std::int32_t w = 0; w < 4; ++w) {
    attach_wheel_callback(car, w);
    attach_damage_part_callback(car, w);
    attach_reflection_callback(car, w);
  }
  attach_damage_part_callback(car, 4);
}

// The order within the loop matters: the crash flash borrows the crash-blast node, which can be
// read from car_objects only after create_car_objects has run for that car.
void create_race_car_objects() {
  apply_wrecked_model = [](std::int32_t car) { apply_car_model(car, wreck_model, true); };
  for (const std::size_t c : game::active_race_slots()) {
    const auto car = static_cast<std::int32_t>(c);
    create_car_objects(car, true);
    reset_car_part_objects(car);
    create_smoke_objects(car);
    // The flash plays on the car's crash-blast node, which every full model change hides again; a
    // node of its own would be shown with the body's branch and stay on the car.
    crash_flash_objects[c] = car_objects[c].crash_blast;
    game::car_race_records[c].solid_copy = 1;
  }
}

} // namespace tvl::cgm
