// The newer game's race keypad codes.
#include "neov/race_keypad.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "audio/neov/music_control.hpp"
#include "core/cheat_registry.hpp"
#include "core/config.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/popup_sprite.hpp"
#include "game/race_state.hpp"
#include "game/simulation_thread.hpp"
#include "neov/car_types.hpp"
#include "neov/cheats.hpp"
#include "neov/game_modes.hpp"
#include "neov/link_slots.hpp"
#include "neov/race_finish.hpp"

#include <array>

namespace tvl::neov {

std::uint32_t race_keypad_value = 0;
RaceKeypadHooks race_keypad_hooks{};
const game::BootValues race_keypad_boot_values{boot_resets(), race_keypad_value, race_keypad_hooks};

void end_race_at_once() {
  finish_car_race(0, 0, true);
  play_finish_music(-1);
}

void quit_race() {
  if (game::game_mode != mode_pre_race && game::game_mode != mode_start_race) {
    end_race_at_once();
    return;
  }
  // The finish counts only on the road; from the grid the race goes straight to its end, without
  // the start countdown's digits left over the results.
  game::update_start_countdown(false);
  game::game_mode = mode_race_over;
  play_finish_music(-1);
}

namespace {

// The codes that end the race and the codes that switch car 0 back to a normal class come with
// the cheat table's configuration; none is known here, so none matches yet.
constexpr std::array<std::uint32_t, 0> race_end_codes{};
struct ClassCode {
  std::uint32_t code;
  std::uint8_t car_class;
};
constexpr std::array<ClassCode, 0> normal_class_codes{};

// Unlocks the code when new; returns whether it was new.
bool unlock(std::int32_t code) {
  Config* config = Config::instance();
  if (!config) return false;
  std::lock_guard lock(config->mutex());
  if (config->neov_gameplay.is_cheat_unlocked(code)) return false;
  config->neov_gameplay.unlock_cheat(code);
  return true;
}

void switch_car_0(std::int32_t car_class, std::mutex* simulation_mutex) {
  if (simulation_mutex) {
    game::SimulationLock lock(*simulation_mutex);
    set_car_type(0, car_class);
  } else {
    set_car_type(0, car_class);
  }
}

// Any cabinet besides this one in the race.
bool linked_race() {
  // Bit 0 of the participant mask is this cabinet.
  return (linked_cabinets & ~1u) != 0;
}

} // namespace

bool apply_race_keypad_code(std::uint32_t value) {
  for (const std::uint32_t code : race_end_codes)
    if (value == code) {
      race_keypad_hooks.end_race();
      return true;
    }
  for (std::size_t row = first_effect_cheat_row; row < cheat_count; ++row) {
    const CheatEntry& entry = cheat_table[row];
    if (value != std::uint32_t(entry.code)) continue;
    std::atomic<bool>* flag = cheat_effect_flag(row);
    const bool was_on = flag->load();
    flag->store(!was_on);
    if (flag != &game::no_auto_reset) cheat_used = 1;
    if (unlock(entry.code))
      race_keypad_hooks.show_cheat_notice(entry.code, 2);
    else
      race_keypad_hooks.show_cheat_notice(entry.code, was_on ? 0 : 1);
    return true;
  }
  return false;
}

bool apply_car_keypad_code(std::uint32_t value, std::mutex* simulation_mutex) {
  for (std::size_t row = 0; row < first_effect_cheat_row; ++row) {
    const CheatEntry& entry = cheat_table[row];
    if (value != std::uint32_t(entry.code)) continue;
    const std::uint8_t previous = game::car_sim_records[0].car_class;
    switch_car_0(entry.car_class, simulation_mutex);
    cheat_used = 1;
    if (unlock(entry.code))
      race_keypad_hooks.show_cheat_notice(entry.code, 2);
    else if (previous != entry.car_class)
      race_keypad_hooks.show_cheat_notice(entry.code, 0);
    return true;
  }
  for (const ClassCode& c : normal_class_codes)
    if (value == c.code) {
      switch_car_0(c.car_class, simulation_mutex);
      cheat_used = 1;
      return true;
    }
  return false;
}

void handle_race_keypad_code(std::uint32_t value, std::mutex* simulation_mutex) {
  race_keypad_value = value;
  if (apply_race_keypad_code(value) || linked_race()) return;
  apply_car_keypad_code(value, simulation_mutex);
}

} // namespace tvl::neov
