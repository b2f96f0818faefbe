// What makes dobs act: named trigger volumes with their action items, lap and
// progress triggers, and timed scene events.
#pragma once

#include "neov/dob_scene.hpp"

#include <cstdint>
#include <string_view>

namespace tvl::neov {

// Empties the named, progress and lap trigger lists and the scene events, and
// rebuilds their pools (part of reset_scene_runtime).
void reset_dob_triggers();

// Finds the trigger of that name (at most 20 characters compared) or makes one
// at the head of scene_conditions, and puts a new action item at the head of its
// items. Nothing when a pool is empty.
void add_named_trigger_action(std::string_view name, std::int32_t delay, std::int16_t count,
                              std::int32_t mode, std::uint16_t action_code, std::uint16_t dob_index,
                              const std::int32_t* parameter);
// An event (no count, mode enter) at the head of a lap list (the dob loader's add_lap_trigger).
void add_scene_event(SceneEvent*& list, std::int32_t delay, std::uint16_t action_code,
                     std::uint16_t dob_index, std::int32_t parameter);
// An event at the head of the trigger of that lap fraction, made in order when new (the dob
// loader's add_progress_trigger).
void add_distance_event(float fraction, std::int32_t delay, std::uint16_t action_code,
                        std::uint16_t dob_index, std::int32_t parameter);
// Binds every condition to the active instance of its name; conditions without one go (the dob
// loader's bind_named_triggers).
void bind_scene_conditions();
SceneCondition* find_scene_condition(std::string_view name);

// The head of the free timers, moved to the front of scene_timers; null when none is free.
SceneTimer* take_scene_timer();
// Returns a timer already taken off scene_timers to the free list.
void release_scene_timer(SceneTimer* timer);
// Due after `delay` ticks (from now, or from 0 while scene_reset_pending is set);
// null when the pool is empty.
SceneTimer* schedule_scene_event(std::int32_t delay, std::int16_t value, std::uint16_t item_index,
                                 std::uint16_t action_code, std::uint16_t dob_index,
                                 const std::int32_t* parameter);
// Schedules every item of a list with its delay, the car that set it off as the actions' value.
void schedule_trigger_items(const SceneEvent* list, std::int16_t car);
// Runs the action of every event due before now, counts its item down and frees
// it.
void run_scene_events();
void fire_finish_swap_triggers();
// The odd-lap or even-lap events of a lap number, and the events of the last lap's start; the
// split timing fires them as the race's human cars reach each lap.
void fire_lap_events(std::int32_t lap);
void fire_start_events();
// Scene events waiting, for diagnostics and tests.
std::size_t pending_scene_timer_count();

} // namespace tvl::neov
