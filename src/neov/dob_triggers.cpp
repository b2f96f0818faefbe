// Named, lap and progress triggers of dobs and timed scene events.
#include "neov/dob_triggers.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "neov/dob_actions.hpp"
#include "neov/pool_free_list.hpp"

#include <algorithm>
#include <cstring>

namespace tvl::neov {

namespace {

// Collects the events that loading attaches to named volumes, lap lists and lap fractions, and
// later turns them into timers that run dob actions. Once the dobs are loaded,
// bind_scene_conditions ties each named condition to its instance. Firing a list copies its events
// into timers through schedule_scene_event, and run_scene_events carries out those whose tick has
// passed. Events stay in their lists after firing, so a list can fire again, while a timer goes
// back to its pool after one run.
std::array<SceneCondition, scene_condition_capacity> condition_pool;
SceneCondition* free_conditions = nullptr;
std::array<DistanceTrigger, distance_trigger_capacity> distance_pool;
std::size_t distance_used = 0;
std::array<SceneTimer, scene_timer_capacity> timer_pool;
SceneTimer* free_timers = nullptr;

const game::BootValues dob_triggers_boot_values{boot_resets(), condition_pool, free_conditions, distance_pool,
                                                distance_used, timer_pool,     free_timers};

// Names count only up to the stored length, so a longer name in the text still matches its
// shortened copy in a condition or dob.
std::string_view trigger_key(std::string_view name) { return name.substr(0, dob_trigger_name_length); }

SceneEvent* make_item(std::int32_t delay, std::int32_t mode, std::uint16_t code, std::uint16_t dob,
                      std::int32_t parameter) {
  SceneEvent* item = take_scene_event();
  if (!item) return nullptr;
  item->delay = delay;
  item->mode = mode;
  item->action_code = code;
  item->dob_index = dob;
  item->parameter = parameter;
  return item;
}

} // namespace

void reset_dob_triggers() {
  free_conditions = thread_free_list(condition_pool, &SceneCondition::next);
  free_timers = thread_free_list(timer_pool, &SceneTimer::next);
  distance_pool.fill(DistanceTrigger{});
  distance_used = 0;
  scene_conditions = nullptr;
  distance_triggers = nullptr;
  finish_swap_triggers = last_lap_triggers = odd_lap_triggers = even_lap_triggers = nullptr;
  scene_timers = nullptr;
}

SceneCondition* find_scene_condition(std::string_view name) {
  const std::string_view key = trigger_key(name);
  for (SceneCondition* t = scene_conditions; t; t = t->next)
    if (trigger_key(t->name) == key) return t;
  return nullptr;
}

// Actions given for the same name gather on one condition, newest first. When either pool is used
// up the action is dropped without a report, and a null parameter is stored as 0.
void add_named_trigger_action(std::string_view name, std::int32_t delay, std::int16_t count,
                              std::int32_t mode, std::uint16_t action_code, std::uint16_t dob_index,
                              const std::int32_t* parameter) {
  if (!scene_runtime_built()) reset_scene_runtime();
  SceneCondition* trigger = find_scene_condition(name);
  if (!trigger) {
    trigger = take_into(free_conditions, scene_conditions, &SceneCondition::next);
    if (!trigger) return;
    const std::string_view key = trigger_key(name);
    std::memcpy(trigger->name, key.data(), key.size());
  }
  SceneEvent* item = make_item(delay, mode, action_code, dob_index, parameter ? *parameter : 0);
  if (!item) return;
  event_uses[item->item_index] = count;
  item->next = trigger->items;
  trigger->items = item;
}

void add_scene_event(SceneEvent*& list, std::int32_t delay, std::uint16_t action_code,
                     std::uint16_t dob_index, std::int32_t parameter) {
  SceneEvent* item = make_item(delay, trigger_on_enter, action_code, dob_index, parameter);
  if (!item) return;
  // Replaces the index the pool gave, so that run_scene_events leaves event_uses alone for this
  // event.
  item->item_index = uncounted_scene_event;
  item->next = list;
  list = item;
}

void add_distance_event(float fraction, std::int32_t delay, std::uint16_t action_code,
                        std::uint16_t dob_index, std::int32_t parameter) {
  DistanceTrigger** link = &distance_triggers;
  while (*link && (*link)->fraction < fraction) link = &(*link)->next;
  DistanceTrigger* node = *link;
  if (!node || node->fraction != fraction) {
    if (distance_used == distance_pool.size()) return;
    node = &distance_pool[distance_used++];
    *node = DistanceTrigger{};
    node->fraction = fraction;
    node->next = *link;
    *link = node;
  }
  add_scene_event(node->items, delay, action_code, dob_index, parameter);
}

// Has to run after the dobs are active, because a condition that matches no active dob is unlinked
// and returned to the pool. If several dobs share a name, the first in the active list is taken.
void bind_scene_conditions() {
  SceneCondition** link = &scene_conditions;
  while (SceneCondition* trigger = *link) {
    trigger->instance = nullptr;
    for (DobInstance* d = active_dobs; d; d = d->active_next) {
      if (trigger_key(d->trigger_name) == trigger_key(trigger->name)) {
        trigger->instance = d;
        break;
      }
    }
    if (trigger->instance) {
      link = &trigger->next;
      continue;
    }
    *link = trigger->next;
    // The list has already been joined around this condition, so its next pointer is free to serve
    // the pool; link stays put because it now leads to the following condition.
    trigger->next = free_conditions;
    free_conditions = trigger;
  }
}

SceneTimer* take_scene_timer() { return take_into(free_timers, scene_timers, &SceneTimer::next); }

// The timer must already be off scene_timers, as its next pointer is overwritten here.
void release_scene_timer(SceneTimer* timer) {
  timer->next = free_timers;
  free_timers = timer;
}

SceneTimer* schedule_scene_event(std::int32_t delay, std::int16_t value, std::uint16_t item_index,
                                 std::uint16_t action_code, std::uint16_t dob_index,
                                 const std::int32_t* parameter) {
  if (!scene_runtime_built()) reset_scene_runtime();
  SceneTimer* event = take_scene_timer();
  if (!event) return nullptr;
  // With a delay of 50000 at tick 200000 the event is due at 250000, but at 50000 while the reset
  // is pending. The sum is made unsigned so that it wraps instead of overflowing a signed value.
  event->due_tick = scene_reset_pending ? delay : std::int32_t(std::uint32_t(delay) + dob_now());
  event->value = value;
  event->item_index = item_index;
  event->action_code = action_code;
  event->dob_index = dob_index;
  event->parameter = parameter ? *parameter : 0;
  return event;
}

void run_scene_events() {
  const std::int32_t now = std::int32_t(dob_now());
  SceneTimer** link = &scene_timers;
  while (SceneTimer* event = *link) {
    // An event due exactly now still waits; it runs on the first call with a later tick.
    if (event->due_tick >= now) {
      link = &event->next;
      continue;
    }
    *link = event->next;
    // The timer is off the list by now, so the action can schedule further events without
    // disturbing it. It is released only afterwards, which keeps the parameter pointer valid and
    // the slot from being reused during the call.
    if (event->action_code < dob_actions.size() && event->dob_index < dob_instance_capacity)
      dob_actions[event->action_code](event->dob_index, event->value, &event->parameter);
    // A use is spent when the event runs, not when it is scheduled. A count of 2 goes to 1 and
    // then 0, and -1 is never lowered.
    if (event->item_index < uncounted_scene_event && event_uses[event->item_index] > 0)
      --event_uses[event->item_index];
    release_scene_timer(event);
  }
}

// The car number travels as the timer's value and reaches the action as its second argument. Once
// the timer pool is full, the remaining items are passed over.
void schedule_trigger_items(const SceneEvent* list, std::int16_t car) {
  for (const SceneEvent* item = list; item; item = item->next)
    schedule_scene_event(item->delay, car, item->item_index, item->action_code, item->dob_index,
                         &item->parameter);
}

void fire_finish_swap_triggers() {
  if (suppress_finish_swap) return;
  schedule_trigger_items(finish_swap_triggers, 0);
}

// The lowest bit picks the list: lap 3 fires the odd one, laps 0 and 4 the even one.
void fire_lap_events(std::int32_t lap) {
  schedule_trigger_items((lap & 1) != 0 ? odd_lap_triggers : even_lap_triggers, 0);
}

void fire_start_events() { schedule_trigger_items(last_lap_triggers, 0); }

std::size_t pending_scene_timer_count() {
  std::size_t n = 0;
  for (SceneTimer* e = scene_timers; e; e = e->next) ++n;
  return n;
}

} // namespace tvl::neov
