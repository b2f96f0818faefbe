// The dynamic-object scene's globals and pools.
#include "neov/dob_scene.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "game/game_clock.hpp"
#include "neov/dob_sounds.hpp"
#include "neov/dob_triggers.hpp"
#include "neov/pool_free_list.hpp"

namespace tvl::neov {

// Holds the state the dob runtime shares: the instance table with the lists over it, and the pools
// of flipbook frames and scene events. DobInstance::acquire runs reset_scene_runtime first when
// nothing has been built yet, then moves an instance from the free list to the active one. Frames
// and events are instead handed out in array order by a counter, and a reset takes them all back
// together. The trigger lists kept here point into those pools, so pools and lists have to be
// reset as one.
std::array<DobInstance, dob_instance_capacity> dob_instances;
DobInstance* active_dobs = nullptr;
DobInstanceList animated_dobs;
DobInstanceList moving_collision_dobs;
std::array<DobInstanceList, game::race_car_count> car_dobs;
std::array<DobInstanceList, game::race_car_count> car_view2_dobs;
std::array<DobInstance*, game::race_car_count> car_rocket_dob{};
std::int32_t visible_dob_count = 0;
std::int32_t coins_collected = 0;
game::Lfsr32 dob_random;
TimedBonusState timed_bonus;
std::uint8_t scene_reset_pending = 0;
std::uint8_t suppress_finish_swap = 0;

SceneCondition* scene_conditions = nullptr;
DistanceTrigger* distance_triggers = nullptr;
SceneEvent* finish_swap_triggers = nullptr;
SceneEvent* last_lap_triggers = nullptr;
SceneEvent* odd_lap_triggers = nullptr;
SceneEvent* even_lap_triggers = nullptr;
SceneTimer* scene_timers = nullptr;
// Valid indexes are 0 to 767, so an item index must be tested against uncounted_scene_event before
// it is used here.
std::array<std::int16_t, uncounted_scene_event> event_uses{};

std::int64_t (*dob_clock_source)() = game::clock_ticks;

namespace {

bool built = false;
DobInstance* free_instances = nullptr;
std::array<DobFlipbookFrame, flipbook_frame_capacity> flipbook_frames;
std::size_t flipbook_frames_used = 0;
std::array<SceneEvent, scene_event_capacity> action_items;
std::size_t action_items_used = 0;

// The scene is built anew at the first dob a boot's race takes, as in a new process.
const game::BootValues dob_scene_boot_values{boot_resets(),
                                             dob_instances,
                                             active_dobs,
                                             animated_dobs,
                                             moving_collision_dobs,
                                             car_dobs,
                                             car_view2_dobs,
                                             car_rocket_dob,
                                             visible_dob_count,
                                             coins_collected,
                                             dob_random,
                                             timed_bonus,
                                             scene_reset_pending,
                                             suppress_finish_swap,
                                             scene_conditions,
                                             distance_triggers,
                                             finish_swap_triggers,
                                             last_lap_triggers,
                                             odd_lap_triggers,
                                             even_lap_triggers,
                                             scene_timers,
                                             event_uses,
                                             built,
                                             free_instances,
                                             flipbook_frames,
                                             flipbook_frames_used,
                                             action_items,
                                             action_items_used};

} // namespace

// Keeps the low 32 bits of the clock, so at 100000 ticks a second the value wraps after 4294967296
// ticks, about 11.9 hours.
std::uint32_t dob_now() { return std::uint32_t(dob_clock_source()); }

bool scene_runtime_built() { return built; }

// Pointers to instances, frames or events taken before this call must not be used after it, since
// their slots are handed out again. The coin count, the timed bonus and suppress_finish_swap keep
// their values.
void reset_scene_runtime() {
  built = true;
  free_instances = thread_free_list(dob_instances, &DobInstance::active_next);
  active_dobs = nullptr;
  animated_dobs.clear();
  moving_collision_dobs.clear();
  for (auto& list : car_dobs) list.clear();
  for (auto& list : car_view2_dobs) list.clear();
  car_rocket_dob.fill(nullptr);

  flipbook_frames.fill(DobFlipbookFrame{});
  flipbook_frames_used = 0;
  action_items.fill(SceneEvent{});
  action_items_used = 0;
  // Each item starts as unlimited; add_named_trigger_action then writes the real count over the
  // -1.
  event_uses.fill(-1);
  // Goes with the wipe of action_items above: the condition, distance and lap lists would
  // otherwise still lead to cleared events.
  reset_dob_triggers();

  scene_reset_pending = 1;
  visible_dob_count = 0;
  game::seed_lfsr(dob_random);
  reset_dob_sound_rotation();
}

DobInstance* DobInstance::acquire() {
  if (!built) reset_scene_runtime();
  return take_into(free_instances, active_dobs, &DobInstance::active_next);
}

// The pointer difference is meaningful only for an instance inside dob_instances; the results 0 to
// 1022 fit the 16 bits.
std::int16_t DobInstance::index() const { return std::int16_t(this - dob_instances.data()); }

DobFlipbookFrame* take_flipbook_frame() {
  if (flipbook_frames_used == flipbook_frames.size()) return nullptr;
  return &flipbook_frames[flipbook_frames_used++];
}

SceneEvent* take_scene_event() {
  if (action_items_used == action_items.size()) return nullptr;
  // The slot is wiped before its index is written, as the wipe would set item_index back to 0.
  // After a reset the first event gets 0 and the last one 766, which stays below the uncounted
  // mark of 768.
  SceneEvent* item = &action_items[action_items_used];
  *item = SceneEvent{};
  item->item_index = std::uint16_t(action_items_used++);
  return item;
}

} // namespace tvl::neov
