// The older game's best-times name entry: a top-ten driver types up to eight characters by
// turning the wheel along a strip of glyphs and pressing the accelerator.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tvl {
class SaveDataFolder;
}

namespace tvl::cgm {

// The glyphs the wheel chooses from; '{' deletes the last character, '}' ends the entry.
inline constexpr std::string_view name_glyphs = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!?.{}";
inline constexpr std::int16_t delete_glyph = 39;
inline constexpr std::int16_t end_glyph = 40;

// Main thread only: the name typed so far, always zero-terminated.
extern std::array<char, 9> entered_name;
extern std::int16_t entered_name_length;
// Letters still allowed to restart the countdown.
extern std::int16_t name_time_extensions;
// The wheel's column 0..10 last step (0 and 10 are the ends that scroll the strip).
extern std::int16_t name_wheel_column;
// The end scroll's reference time and interval.
extern std::uint32_t name_repeat_since;
extern std::int32_t name_repeat_interval;
extern std::uint8_t name_entry_started;

// One frame's controls as the name entry reads them.
struct NameEntryInput {
  // game::wheel_choice over 13 and over 2 positions.
  std::int32_t choice_of_13 = 6;
  std::int32_t choice_of_2 = 0;
  // Steering position, -2048 (full left) to 2048.
  std::int32_t steering = 0;
  bool accelerator_pressed = false;
  bool abort_pressed = false;
  bool countdown_expired = false;
  // Millisecond clock.
  std::uint32_t clock = 0;
};

// The entry back at its start: no name, the cursor on M, the window on I..Q, and its first step
// (which takes the remembered name) still to come.
void reset_name_entry();
// A force-feedback wheel's 13 detents, one per column, while an entry runs; called every attract
// frame of a name entry in place of the centring spring.
void name_entry_wheel_detents();
// The configured default name as the entry's start: its first 8 characters a name may hold.
void start_name_from(std::string_view default_name);
// One input step of the entry; commits the name to the best-times file when it ends.
void name_entry_step(const SaveDataFolder& folder, const NameEntryInput& input);
// Reprints the typed name on the name-entry screen (best_times_screens.cpp).
void draw_entered_name();

} // namespace tvl::cgm
