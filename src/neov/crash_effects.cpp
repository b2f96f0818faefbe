// The newer game's crash sounds and crash flash.
#include "neov/crash_effects.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "audio/neov/sound_calls.hpp"
#include "audio/neov/sound_emitter.hpp"
#include "game/car_effect_slot.hpp"
#include "game/car_records.hpp"
#include "game/crash_flash.hpp"
#include "game/game_clock.hpp"
#include "game/object_tree.hpp"
#include "game/race_state.hpp"
#include "neov/car_models.hpp"
#include "neov/dob_spawn.hpp"

#include <algorithm>

namespace tvl::neov {

// One handle per car; 0 means that no loop is running.
std::array<std::int32_t, 8> burning_loop_handles{};
std::uint8_t explosion_index = 0;
const game::BootValues crash_effects_boot_values{boot_resets(), burning_loop_handles, explosion_index};

namespace {

constexpr std::array<SoundCall, 4> explosion_calls{44, 45, 46, 47};
constexpr SoundCall player_crash_call = 18;
constexpr SoundCall burning_loop_call = 2116;
constexpr std::uint8_t crash_priority = 64;
constexpr float near_distance = 50.0f, far_distance = 1000.0f;
// The flash's frames 1 to 15 are the shared effect models from "CARBLAST1".
constexpr std::size_t first_flash_model = 5;

// Node 0 counts as invalid too, so a table entry of 0 stands for no object.
bool node_valid(std::int32_t node) { return node > 0 && node < game::object_tree.node_count(); }

} // namespace

// Any running loop is stopped first, for on and off alike, so a repeated crash restarts the loop
// instead of layering a second one whose predecessor's handle would be lost.
void set_crash_sounds(std::size_t car, bool on) {
  if (car >= burning_loop_handles.size()) return;
  std::int32_t& loop = burning_loop_handles[car];
  if (loop != 0) {
    stop_sound(loop);
    loop = 0;
  }
  if (!on) return;
  const game::CarRaceRecord& race = game::car_race_records[car];
  add_sound_emitter(emitter_fixed, 0.5f, 1.0f, std::uint32_t(explosion_calls[explosion_index]),
                    crash_priority, near_distance, far_distance, &race, nullptr);
  // The index is shared by all cars, so successive crashes step through the four sounds and start
  // again: after index 3 comes 0.
  explosion_index = static_cast<std::uint8_t>((explosion_index + 1) % explosion_calls.size());
  if (car == game::viewed_car) start_sound(player_crash_call, crash_priority);
  // Only this emitter's handle is kept, because the loop must be stopped later. The explosion's
  // handle is not stored.
  loop = add_sound_emitter(emitter_following, 0.5f, 1.0f, std::uint32_t(burning_loop_call), crash_priority,
                           near_distance, far_distance, &race, burning_loop_position);
}

// Copies the car's current position and returns 0 while a reset or restart is pending, otherwise
// 1. The position is written in both cases.
std::uint32_t burning_loop_position(const void* race_record, float* position) {
  const auto& race = *static_cast<const game::CarRaceRecord*>(race_record);
  position[0] = race.position.x;
  position[1] = race.position.y;
  position[2] = race.position.z;
  return race.resetting != 0 || race.restart_request != 0 ? 0u : 1u;
}

void start_crash_flash(std::int32_t car) {
  if (car < 0 || car >= 8) return;
  game::CarEffectSlot& slot = game::car_race_records[static_cast<std::size_t>(car)].effect_slot[0];
  const std::int32_t object = car_object_table[static_cast<std::size_t>(car)][car_object_first_effect];
  // The slot is armed even when the car has no valid flash object, so the steps run either way;
  // only showing the object depends on the node.
  game::arm_crash_flash(slot, static_cast<std::int16_t>(car), object, game::now_ms(), step_crash_flash);
  if (node_valid(object)) game::object_tree.show_branch(object, 0);
}

void step_crash_flash(game::CarEffectSlot& slot, std::int32_t run) {
  game::step_crash_flash(
      slot, run, game::now_ms(),
      [](std::int16_t car) { apply_car_model(static_cast<std::size_t>(car), bare_car_model); },
      [](std::int32_t object, std::int32_t frame) {
        game::ObjectNode& node = game::object_tree.node(object);
        // Frames count from 1, hence the -1: frame 1 uses model 5 and frame 15 uses model 19.
        const AssetHandle model = effect_models[first_flash_model + static_cast<std::size_t>(frame) - 1];
        // The change count rises only when the model differs, so repeated steps within one frame
        // do not mark the node as changed.
        if (node.model != model) {
          node.model = model;
          ++node.change_count;
        }
      });
}

// Forgets the handles without stopping their sounds; loops that should end are stopped through
// set_crash_sounds beforehand.
void reset_crash_effects() {
  burning_loop_handles.fill(0);
  explosion_index = 0;
}

} // namespace tvl::neov
