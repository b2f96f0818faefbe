// The dynamic-object scene of a newer-game race: the instance table and its
// lists, the trigger and scene-event pools, and the other globals of the dob
// runtime.
#pragma once

#include "game/car_records.hpp"
#include "game/lfsr32.hpp"
#include "neov/dob_instance.hpp"

#include <array>
#include <cstdint>

namespace tvl::neov {

inline constexpr std::size_t dob_instance_capacity = 1023;
inline constexpr std::size_t scene_condition_capacity = 511;
inline constexpr std::size_t scene_event_capacity = 767;
// Items at or above this index (lap and progress triggers) have no count.
inline constexpr std::uint16_t uncounted_scene_event = 768;
inline constexpr std::size_t flipbook_frame_capacity = 1024;
// A full pool schedules nothing (a volume's other events wait for the next frame) and a loader's
// trigger past the last one is dropped; these pools are larger than the arcade's 32 timers and 24
// distance triggers only so that a busy track loses none of its events.
inline constexpr std::size_t scene_timer_capacity = 512;
inline constexpr std::size_t distance_trigger_capacity = 128;

// Trigger modes of an action item.
inline constexpr std::int32_t trigger_on_enter = 1;
inline constexpr std::int32_t trigger_on_exit = -1;
inline constexpr std::int32_t trigger_while_inside = 2;

// One action of a condition, a distance trigger or a lap list, waiting to be scheduled (the
// dob loader's action item).
struct SceneEvent {
  SceneEvent* next = nullptr;
  std::int32_t delay = 0;
  std::int32_t mode = trigger_on_enter;
  std::uint16_t item_index = 0;
  std::uint16_t action_code = 0;
  std::uint16_t dob_index = 0;
  std::int32_t parameter = 0;
};

// A named volume the player's car enters, stays in and leaves (the dob loader's NamedTrigger).
struct SceneCondition {
  SceneCondition* next = nullptr;
  char name[dob_trigger_name_length + 1] = {};
  // 1 while any of its items may still fire.
  std::uint8_t armed = 1;
  DobInstance* instance = nullptr;
  SceneEvent* items = nullptr;
  // Where the player's car stands to the instance's volume: -1 just left (or never looked at),
  // 0 outside, 1 just entered, 2 inside. The items of the matching mode fire on each change.
  std::int32_t volume_state = -1;
};

// A scheduled action, run once its due tick has passed.
struct SceneTimer {
  SceneTimer* next = nullptr;
  std::int32_t due_tick = 0;
  std::int16_t value = 0;
  std::uint16_t item_index = 0;
  std::uint16_t action_code = 0;
  std::uint16_t dob_index = 0;
  std::int32_t parameter = 0;
};

// The events the leading car sets off as it passes a point of the lap (the dob loader's progress
// trigger).
struct DistanceTrigger {
  DistanceTrigger* next = nullptr;
  // The lap fraction the track's file gives: the distance it stands for (the start line's plus this
  // share of the lap) is worked out against the leader, so the order by fraction is the order by
  // distance.
  float fraction = 0.0f;
  SceneEvent* items = nullptr;
};

// The race code's timed bonus: the coin adds to it while mode is 1.
struct TimedBonusState {
  std::uint16_t mode = 0;
  std::uint32_t elapsed = 0;
  std::uint32_t limit = 0;
  std::uint32_t total = 0;
};

// All of the dob scene lives on the thread that loads and runs the newer game's
// race (the race load, then the simulation ticks); nothing here is locked.
extern std::array<DobInstance, dob_instance_capacity> dob_instances;
extern DobInstance* active_dobs;
extern DobInstanceList animated_dobs;
extern DobInstanceList moving_collision_dobs;
extern std::array<DobInstanceList, game::race_car_count> car_dobs;
extern std::array<DobInstanceList, game::race_car_count> car_view2_dobs;
extern std::array<DobInstance*, game::race_car_count> car_rocket_dob;
extern std::int32_t visible_dob_count;
extern std::int32_t coins_collected;
extern game::Lfsr32 dob_random;
extern TimedBonusState timed_bonus;
// Set by reset_scene_runtime: scene events are due after their delay alone until
// the race clears it.
extern std::uint8_t scene_reset_pending;
// Set by the race to keep the finish-swap triggers from firing.
extern std::uint8_t suppress_finish_swap;

extern SceneCondition* scene_conditions;
extern DistanceTrigger* distance_triggers;
extern SceneEvent* finish_swap_triggers;
extern SceneEvent* last_lap_triggers;
extern SceneEvent* odd_lap_triggers;
extern SceneEvent* even_lap_triggers;
extern SceneTimer* scene_timers;
// The count of each counted action item (-1 unlimited), by item index.
extern std::array<std::int16_t, uncounted_scene_event> event_uses;

// The time base of the dob runtime: game::clock_ticks unless a replay or test
// sets a fixed one.
extern std::int64_t (*dob_clock_source)();
std::uint32_t dob_now();

// Builds or clears every pool and list of the scene and seeds dob_random (the dob loader's
// reset_dob_scene).
void reset_scene_runtime();
bool scene_runtime_built();

// Pool takes; null when the pool is empty.
DobFlipbookFrame* take_flipbook_frame();
SceneEvent* take_scene_event();

} // namespace tvl::neov
