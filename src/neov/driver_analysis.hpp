// The newer game's reading of how the player drives and how the cabinet's pedals behave: which
// pedals show no life (and are replaced in the race), whether the player uses the clutch when
// changing gear, how often the car spins, and the activity timer of the remembered player.
// Everything runs on the main thread once per frame; the simulation thread reads the race's
// missing pedals and the gear-change stamp, each one aligned word.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace tvl::neov {

struct GameplaySettings;

// Pedal bits of every pedal word.
inline constexpr std::uint16_t pedal_brake = 1;
inline constexpr std::uint16_t pedal_accelerator = 2;
inline constexpr std::uint16_t pedal_clutch = 4;

// Analysis flag bits: the accelerator was pressed in the race, a gear change was seen, the player
// uses the clutch.
inline constexpr std::uint32_t analysis_pressed_accelerator = 0x10;
inline constexpr std::uint32_t analysis_changed_gear = 0x20;
inline constexpr std::uint32_t analysis_uses_clutch = 0x40;

// Pedals judged missing; lasts the whole run.
extern std::uint16_t missing_pedal_flags;
// Pedals treated as missing in the current race; the car controls read it.
extern std::atomic<std::uint16_t> race_missing_pedals;
extern std::uint16_t watched_pedals;
extern std::uint32_t driver_analysis_flags;
extern std::int32_t clutch_tally;
extern std::uint8_t spin_count;
// Millisecond clock of the last remembered-player activity; 0 disarmed.
extern std::uint32_t profile_activity_time;

struct PedalWatch {
  std::int16_t lowest = 0;
  std::int16_t highest = 0;
  std::uint8_t suspect_races = 0;
};
// Accelerator, brake, clutch.
extern std::array<PedalWatch, 3> pedal_watch;

std::uint16_t missing_pedals();
void set_missing_pedals(std::uint16_t pedals);

// Per frame, in every game mode: the pedal check, the clutch flags, the spin count.
void update_driver_analysis();
void update_pedal_check();
void update_clutch_analysis();
void update_spin_analysis();
// Track select: the analysis flags, clutch tally and spin count start again, and the shifter's
// current gear becomes the baseline of gear_changed.
void reset_driver_hints();
void reset_shifter_baseline();
// Forgets the per-run state (pedal judgement included); a new program run starts this way.
void reset_driver_analysis();

// True when the shifter's selected gear differs from the one seen at the previous call and the
// countdown has run at least 1000 ms. Every call remembers the gear, so the main thread's driver
// analysis and the simulation thread's car controls share one last gear.
bool gear_changed();

void stamp_profile_activity_time();
void refresh_profile_activity_time();
// How far the remembered player's sign-in offer has faded (1 shown .. 0 gone). Flag bit
// 0x20000000 forgets the remembered player, clearing the settings' remembered login.
float remembered_profile_fade(GameplaySettings& settings, std::uint32_t flags);

} // namespace tvl::neov
