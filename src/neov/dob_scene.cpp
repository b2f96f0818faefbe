// The dynamic-object scene's globals and pools.
#include "neov/dob_scene.hpp"

#include "game/game_clock.hpp"
#include "neov/dob_sounds.hpp"
#include "neov/dob_triggers.hpp"
#include "neov/pool_free_list.hpp"

namespace tvl::neov {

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
std::uint8_t dob_scene_reset = 0;
std::uint8_t suppress_finish_swap = 0;

NamedTrigger* named_triggers = nullptr;
ProgressTrigger* progress_triggers = nullptr;
DobActionItem* finish_swap_triggers = nullptr;
DobActionItem* last_lap_triggers = nullptr;
DobActionItem* odd_lap_triggers = nullptr;
DobActionItem* even_lap_triggers = nullptr;
SceneEvent* scene_events = nullptr;
std::array<std::int16_t, uncounted_action_item> action_item_counts{};

std::int64_t (*dob_clock_source)() = game::clock_ticks;

namespace {

bool built = false;
DobInstance* free_instances = nullptr;
std::array<DobFlipbookFrame, flipbook_frame_capacity> flipbook_frames;
std::size_t flipbook_frames_used = 0;
std::array<DobActionItem, dob_action_item_capacity> action_items;
std::size_t action_items_used = 0;

} // namespace

std::uint32_t dob_now() { return std::uint32_t(dob_clock_source()); }

bool dob_scene_built() { return built; }

void reset_dob_scene() {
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
  action_items.fill(DobActionItem{});
  action_items_used = 0;
  action_item_counts.fill(-1);
  reset_dob_triggers();

  dob_scene_reset = 1;
  visible_dob_count = 0;
  game::seed_lfsr(dob_random);
  reset_dob_sound_rotation();
}

DobInstance* DobInstance::acquire() {
  if (!built) reset_dob_scene();
  return take_into(free_instances, active_dobs, &DobInstance::active_next);
}

std::int16_t DobInstance::index() const { return std::int16_t(this - dob_instances.data()); }

DobFlipbookFrame* take_flipbook_frame() {
  if (flipbook_frames_used == flipbook_frames.size()) return nullptr;
  return &flipbook_frames[flipbook_frames_used++];
}

DobActionItem* take_action_item() {
  if (action_items_used == action_items.size()) return nullptr;
  DobActionItem* item = &action_items[action_items_used];
  *item = DobActionItem{};
  item->item_index = std::uint16_t(action_items_used++);
  return item;
}

} // namespace tvl::neov
