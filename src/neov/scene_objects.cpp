// The dynamic objects' per-frame update and the player's car against their trigger volumes.
#include "neov/scene_objects.hpp"

#include "game/car_records.hpp"
#include "game/link_bytes.hpp"
#include "game/simulation_thread.hpp"
#include "neov/dob_scene.hpp"
#include "neov/dob_triggers.hpp"
#include "neov/effect_events.hpp"
#include "neov/track_progress.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace tvl::neov {

namespace {

// The events scheduled while the scene was being built count from the first race frame.
void start_pending_scene_events() {
  // Until this runs, due_tick holds a delay and not a time. With now at 200000, a delay of 5000
  // becomes 205000; the sum is made unsigned so that a wrapping tick count does not overflow a
  // signed value.
  if (scene_reset_pending == 0) return;
  const std::uint32_t now = dob_now();
  for (SceneTimer* e = scene_timers; e; e = e->next)
    e->due_tick = std::int32_t(std::uint32_t(e->due_tick) + now);
  // Without this reset the next frame would add the current tick to the same events again.
  scene_reset_pending = 0;
}

// The fraction counts from the start line: with the line at 100, a lap of 2000 and a fraction of
// 0.25, the trigger lies at 600.
float progress_trigger_distance(const DistanceTrigger& trigger) {
  return start_line_distance() + trigger.fraction * lap_length();
}

void fire_passed_progress_triggers() {
  if (distance_triggers == nullptr) return;
  // race_car_count is one past the last slot and stands for "no leader". The lead starts at the
  // lowest float, so that a car with a negative distance can still lead; on a tie the earlier slot
  // keeps it.
  std::size_t leader = game::race_car_count;
  float lead = -std::numeric_limits<float>::max();
  for (const std::size_t c : game::active_race_slots()) {
    const float d = update_car_track_distance(c);
    if (d > lead) {
      lead = d;
      leader = c;
    }
  }
  if (leader == game::race_car_count) return;
  // A leader that jumps past several triggers in one frame fires them in distance order.
  while (distance_triggers != nullptr && lead > progress_trigger_distance(*distance_triggers)) {
    schedule_trigger_items(distance_triggers->items, static_cast<std::int16_t>(leader));
    // Moving the head on is what makes a trigger fire once. The loop looks at the head alone, so
    // the list has to be in ascending distance: a far trigger ahead of a near one would hold it
    // back.
    distance_triggers = distance_triggers->next;
  }
}

// Indices from uncounted_scene_event up have no use count. They are tested first, which also keeps
// them from indexing event_uses.
bool has_uses_left(const SceneEvent& item) {
  return item.item_index >= uncounted_scene_event || event_uses[item.item_index] != 0;
}

void step_volume_state(SceneCondition& trigger) {
  // A negative state lasts for one frame's items at most: it returns to 0 here before the car is
  // tested again. A volume without an instance counts as one the car is outside of.
  if (trigger.volume_state < 0) trigger.volume_state = 0;
  const bool inside = trigger.instance != nullptr && car_inside_volume(*trigger.instance);
  if (inside) {
    // The state rises by one per frame inside and holds at trigger_while_inside, so items of that
    // mode match on every further frame the car stays.
    trigger.volume_state = std::min(trigger.volume_state + 1, trigger_while_inside);
  } else if (trigger.volume_state > 0) {
    trigger.volume_state = trigger_on_exit;
  }
}

void fire_volume_items(const SceneCondition& trigger) {
  for (SceneEvent* item = trigger.items; item; item = item->next) {
    // Modes match the state exactly, so step_volume_state must have run for this frame first.
    if (item->mode != trigger.volume_state || !has_uses_left(*item)) continue;
    const std::int32_t kind = item->dob_index < dob_instances.size()
                                  ? dob_instances[item->dob_index].trigger_kind
                                  : dob_trigger_plain;
    const bool short_delay = item->delay < volume_event_min_delay;
    // A delay of 3000 is raised to 10000 and one of 15000 is kept; for dob_trigger_progress the
    // 3000 stays as it is.
    const std::int32_t delay =
        short_delay && kind != dob_trigger_progress ? volume_event_min_delay : item->delay;
    SceneTimer* event = schedule_scene_event(delay, 0, item->item_index, item->action_code, item->dob_index,
                                             &item->parameter);
    // No event left: the rest of this volume's items wait for a later frame.
    if (event == nullptr) return;
    // Coins are each cabinet's own; everything else happens on the linked cabinets too.
    if (kind != dob_trigger_progress) announce_scene_timer(*event);
    // A bounce waits only for the announcement, not here.
    if (kind == dob_trigger_bounce && short_delay) event->due_tick -= volume_event_min_delay;
  }
}

void update_named_volumes() {
  for (SceneCondition* trigger = scene_conditions; trigger; trigger = trigger->next) {
    if (trigger->armed == 0) continue;
    bool any = false;
    for (const SceneEvent* item = trigger->items; item && !any; item = item->next) any = has_uses_left(*item);
    if (!any) {
      // Once no item has uses left, or there are no items, the volume is disarmed and later frames
      // skip it without testing the car.
      trigger->armed = 0;
      continue;
    }
    step_volume_state(*trigger);
    fire_volume_items(*trigger);
  }
}

} // namespace

bool car_inside_volume(const DobInstance& dob) {
  const game::CarRaceRecord& car = game::car_race_records[0];
  if (car.solid_copy != 1) return false;
  const game::Vec3 d = car.position - dob.box.centre;
  // Compares squares to spare a square root and rejects distant cars before the wheel tests. A car
  // exactly on the radius is outside.
  if (game::dot(d, d) >= dob.trigger_radius_squared) return false;
  switch (dob.trigger_shape) {
    case dob_trigger_box:
      return std::any_of(car.wheel_position.begin(), car.wheel_position.end(),
                         [&](game::Vec3 wheel) { return dob.box.contains_point(wheel); });
    // The radius test above has already settled it.
    case dob_trigger_sphere: return true;
    case dob_trigger_point: return dob.box.contains_point(car.position);
    default: return false;
  }
}

void announce_scene_timer(const SceneTimer& event) {
  std::array<std::uint8_t, sizeof(std::int32_t)> parameter{};
  // The parameter travels as four little-endian bytes: 258 goes out as 02 01 00 00.
  game::put_le<std::int32_t>(parameter, 0, event.parameter);
  send_scene_event({event.due_tick, static_cast<std::uint8_t>(event.action_code),
                    static_cast<std::int16_t>(event.item_index), static_cast<std::int16_t>(event.dob_index)},
                   parameter);
}

// Delays must be made absolute before run_scene_events compares them with the clock, and triggers
// and volumes come before it so that what they schedule can be considered in the same frame. The
// lock is taken only for the last step, so the simulation thread does not wait on the events or
// the animation.
void update_scene_objects(std::mutex& simulation_mutex) {
  if (!scene_runtime_built()) return;
  start_pending_scene_events();
  fire_passed_progress_triggers();
  update_named_volumes();
  run_scene_events();
  animated_dobs.animate();
  // The simulation thread reads these objects' placements for its car contacts.
  game::SimulationLock lock(simulation_mutex);
  moving_collision_dobs.for_each([](DobInstance& dob) {
    if (dob.motion != nullptr) dob.apply_transform();
  });
}

} // namespace tvl::neov
