// Named, lap and progress triggers of dobs and timed scene events.
#include "neov/dob_triggers.hpp"

#include "neov/dob_actions.hpp"
#include "neov/pool_free_list.hpp"

#include <algorithm>
#include <cstring>

namespace tvl::neov {

namespace {

std::array<NamedTrigger, named_trigger_capacity> trigger_pool;
NamedTrigger* free_triggers = nullptr;
std::array<ProgressTrigger, progress_node_capacity> progress_pool;
std::size_t progress_used = 0;
std::array<SceneEvent, scene_event_capacity> event_pool;
SceneEvent* free_events = nullptr;

std::string_view trigger_key(std::string_view name) { return name.substr(0, dob_trigger_name_length); }

DobActionItem* make_item(std::int32_t delay, std::int32_t mode, std::uint16_t code, std::uint16_t dob,
                         std::int32_t parameter) {
  DobActionItem* item = take_action_item();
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
  free_triggers = thread_free_list(trigger_pool, &NamedTrigger::next);
  free_events = thread_free_list(event_pool, &SceneEvent::next);
  progress_pool.fill(ProgressTrigger{});
  progress_used = 0;
  named_triggers = nullptr;
  progress_triggers = nullptr;
  finish_swap_triggers = last_lap_triggers = odd_lap_triggers = even_lap_triggers = nullptr;
  scene_events = nullptr;
}

NamedTrigger* find_named_trigger(std::string_view name) {
  const std::string_view key = trigger_key(name);
  for (NamedTrigger* t = named_triggers; t; t = t->next)
    if (trigger_key(t->name) == key) return t;
  return nullptr;
}

void add_named_trigger_action(std::string_view name, std::int32_t delay, std::int16_t count,
                              std::int32_t mode, std::uint16_t action_code, std::uint16_t dob_index,
                              const std::int32_t* parameter) {
  if (!dob_scene_built()) reset_dob_scene();
  NamedTrigger* trigger = find_named_trigger(name);
  if (!trigger) {
    trigger = take_into(free_triggers, named_triggers, &NamedTrigger::next);
    if (!trigger) return;
    const std::string_view key = trigger_key(name);
    std::memcpy(trigger->name, key.data(), key.size());
  }
  DobActionItem* item = make_item(delay, mode, action_code, dob_index, parameter ? *parameter : 0);
  if (!item) return;
  action_item_counts[item->item_index] = count;
  item->next = trigger->items;
  trigger->items = item;
}

void add_lap_trigger(DobActionItem*& list, std::int32_t delay, std::uint16_t action_code,
                     std::uint16_t dob_index, std::int32_t parameter) {
  DobActionItem* item = make_item(delay, trigger_on_enter, action_code, dob_index, parameter);
  if (!item) return;
  item->item_index = uncounted_action_item;
  item->next = list;
  list = item;
}

void add_progress_trigger(float fraction, std::int32_t delay, std::uint16_t action_code,
                          std::uint16_t dob_index, std::int32_t parameter) {
  ProgressTrigger** link = &progress_triggers;
  while (*link && (*link)->fraction < fraction) link = &(*link)->next;
  ProgressTrigger* node = *link;
  if (!node || node->fraction != fraction) {
    if (progress_used == progress_pool.size()) return;
    node = &progress_pool[progress_used++];
    *node = ProgressTrigger{};
    node->fraction = fraction;
    node->next = *link;
    *link = node;
  }
  add_lap_trigger(node->items, delay, action_code, dob_index, parameter);
}

void bind_named_triggers() {
  NamedTrigger** link = &named_triggers;
  while (NamedTrigger* trigger = *link) {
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
    trigger->next = free_triggers;
    free_triggers = trigger;
  }
}

SceneEvent* schedule_scene_event(std::int32_t delay, std::int16_t value, std::uint16_t item_index,
                                 std::uint16_t action_code, std::uint16_t dob_index,
                                 const std::int32_t* parameter) {
  if (!dob_scene_built()) reset_dob_scene();
  SceneEvent* event = take_into(free_events, scene_events, &SceneEvent::next);
  if (!event) return nullptr;
  event->due_tick = dob_scene_reset ? delay : std::int32_t(std::uint32_t(delay) + dob_now());
  event->value = value;
  event->item_index = item_index;
  event->action_code = action_code;
  event->dob_index = dob_index;
  event->parameter = parameter ? *parameter : 0;
  return event;
}

void run_scene_events() {
  const std::int32_t now = std::int32_t(dob_now());
  SceneEvent** link = &scene_events;
  while (SceneEvent* event = *link) {
    if (event->due_tick >= now) {
      link = &event->next;
      continue;
    }
    *link = event->next;
    if (event->action_code < dob_actions.size() && event->dob_index < dob_instance_capacity)
      dob_actions[event->action_code](event->dob_index, event->value, &event->parameter);
    if (event->item_index < uncounted_action_item && action_item_counts[event->item_index] > 0)
      --action_item_counts[event->item_index];
    event->next = free_events;
    free_events = event;
  }
}

void schedule_trigger_items(const DobActionItem* list, std::int16_t car) {
  for (const DobActionItem* item = list; item; item = item->next)
    schedule_scene_event(item->delay, car, item->item_index, item->action_code, item->dob_index,
                         &item->parameter);
}

void fire_finish_swap_triggers() {
  if (suppress_finish_swap) return;
  schedule_trigger_items(finish_swap_triggers, 0);
}

void fire_lap_events(std::int32_t lap) {
  schedule_trigger_items((lap & 1) != 0 ? odd_lap_triggers : even_lap_triggers, 0);
}

void fire_start_events() { schedule_trigger_items(last_lap_triggers, 0); }

std::size_t pending_scene_event_count() {
  std::size_t n = 0;
  for (SceneEvent* e = scene_events; e; e = e->next) ++n;
  return n;
}

} // namespace tvl::neov
