// The wheel objects of the older game's cars.
#include "cgm/race_effects.hpp"

#include "cgm/car_objects.hpp"
#include "game/car_records.hpp"
#include "game/object_tree.hpp"

namespace tvl::cgm {

namespace {

// The wheel slots of a race record (after the three body effects).
constexpr std::size_t first_wheel_slot = 3;

// Puts the wheel object at its wheel, in the car body's frame.
void place_wheel(game::CarEffectSlot& slot, std::int32_t run) {
  const std::int32_t node = slot.render_object;
  if (run == 0) {
    if (node >= 0 && node < game::object_tree.node_count()) game::object_tree.hide_branch(node, 2);
    slot.callback = nullptr;
    return;
  }
  if (node < 0 || node >= game::object_tree.node_count()) return;
  const auto car = static_cast<std::size_t>(slot.car_index) % game::car_slot_count;
  const auto wheel = static_cast<std::size_t>(slot.parameter & 3);
  const game::Vec3 at = game::to_scene(game::car_sim_records[car].wheel_offset[wheel]);
  game::object_tree.set_transform(node, &at, nullptr);
}

} // namespace

void attach_wheel_effects(std::int32_t car) {
  if (car < 0 || car >= static_cast<std::int32_t>(car_object_slots)) return;
  game::CarRaceRecord& race = game::car_race_records[static_cast<std::size_t>(car)];
  for (std::size_t w = 0; w < 4; ++w) {
    game::CarEffectSlot& slot = race.effect_slot[first_wheel_slot + w];
    slot.car_index = static_cast<std::int16_t>(car);
    slot.parameter = w;
    slot.render_object = car_objects[static_cast<std::size_t>(car)].wheels[w];
    slot.callback = place_wheel;
  }
}

} // namespace tvl::cgm
