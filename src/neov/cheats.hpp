// The newer game's cheats in a race: the codes a player types on the keypad, their display names
// (kept scrambled until shown), the effect flags set at race set-up from the enabled codes of the
// settings, which cheat is active, and the on-screen notice of a code switched on, off or newly
// unlocked.
#pragma once

#include "core/cheat_registry.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvl {
class Config;
}

namespace tvl::neov {

// The cheat table's codes by what they do (the rows of cheat_table in this order).
inline constexpr std::int32_t cheat_code_class_4 = 40218653;
inline constexpr std::int32_t cheat_code_class_5 = 31095102;
inline constexpr std::int32_t cheat_code_class_6 = 2091346;
inline constexpr std::int32_t cheat_code_class_7 = 638917;
inline constexpr std::int32_t cheat_code_class_8 = 7130452;
inline constexpr std::int32_t cheat_code_class_9 = 4061529;
inline constexpr std::int32_t cheat_code_no_auto_reset = -1203957716;
inline constexpr std::int32_t cheat_code_crash_immunity = 208146593;
inline constexpr std::int32_t cheat_code_physics_effect = 190485;
inline constexpr std::int32_t cheat_code_hold_race_timer = 15302948;
inline constexpr std::size_t first_effect_cheat_row = 6;

// One display name: 72 bytes of NUL-terminated text and whether they are scrambled now.
struct CheatNameSlot {
  std::array<char, 72> text{};
  std::uint8_t scrambled = 1;
};

// A code switched off (0), on (1) or newly unlocked (2), with the name shown and when it was armed.
struct CheatNotice {
  std::string text;
  std::int32_t kind = 0;
  std::uint32_t armed_at_ms = 0;
  bool armed = false;
};

// Main thread.
extern std::array<CheatNameSlot, cheat_count> cheat_names;
extern CheatNotice cheat_notice;

// The effect flag of rows 6 to 9, null for any other row.
std::atomic<bool>* cheat_effect_flag(std::size_t row);
// Clears the four effect flags.
void reset_cheat_flags();
// Sets the effect flag of every enabled effect cheat; all but the no-reset cheat mark the race as
// cheated.
void apply_enabled_cheats(const Config& config);
struct CarCheat {
  std::int32_t car_class = 0;
  bool found = false;
};
// The first enabled car cheat in table order.
CarCheat enabled_car_cheat(const Config& config);
void set_no_auto_reset_cheat(bool on);
bool no_auto_reset_cheat_active();
// A car cheat: car 0 has its class; an effect cheat: its flag; any other code: false.
bool is_cheat_active(std::int32_t code);
bool is_cheat_active_by_index(std::size_t row);

// The row's name, unscrambled in place on first use; empty for a row past the table.
std::string_view cheat_name(std::size_t row);
std::string_view cheat_name_by_code(std::int32_t code);
// Scrambles every readable name again.
void rescramble_cheat_names();

inline constexpr std::int32_t cheat_unlocked_call = 4118;
inline constexpr std::int32_t cheat_switched_call = 20;
void show_cheat_notice(std::int32_t code, std::int32_t kind);
void clear_cheat_notice();

} // namespace tvl::neov
