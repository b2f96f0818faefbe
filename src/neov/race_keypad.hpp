// The codes a player can enter on the keypad during a newer-game race: race codes (effect
// toggles) and car codes (car classes).
#pragma once

#include "neov/cheats.hpp"

#include <cstdint>
#include <mutex>

namespace tvl::neov {

// The value entered on the keypad during the race; main thread.
extern std::uint32_t race_keypad_value;

// Ends the race at once: car 0 finishes with the end flag, then the finish music plays.
void end_race_at_once();
// The pause menu's "Quit Race": on the grid, before the finish can count, the race ends as it
// would on the road; on the road as end_race_at_once.
void quit_race();

// Calls into the HUD and the race flow the codes make: the cheat notice and the race's end.
struct RaceKeypadHooks {
  // The cheat notice: kind 0 switched off, 1 switched on, 2 newly unlocked.
  void (*show_cheat_notice)(std::int32_t code, std::int32_t kind) = neov::show_cheat_notice;
  // Ends the race at once (car 0 finishes with the end flag, then the finish music).
  void (*end_race)() = end_race_at_once;
};
extern RaceKeypadHooks race_keypad_hooks;

// Runs the code checks for the value just entered (main thread). Car classes are switched under
// `simulation_mutex` when one is given, since the simulation thread reads the tuning fields.
void handle_race_keypad_code(std::uint32_t value, std::mutex* simulation_mutex = nullptr);
// Each returns whether the value was one of its codes.
bool apply_race_keypad_code(std::uint32_t value);
bool apply_car_keypad_code(std::uint32_t value, std::mutex* simulation_mutex = nullptr);

} // namespace tvl::neov
