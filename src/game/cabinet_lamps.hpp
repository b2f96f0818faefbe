// The cabinet's button lamps: one word both games change with a set-or-mask operation.
#pragma once

#include <atomic>
#include <cstdint>

namespace tvl::game {

inline constexpr std::int32_t lamp_view_1 = 0x20;
inline constexpr std::int32_t lamp_view_2 = 0x40;
inline constexpr std::int32_t lamp_view_3 = 0x80;
inline constexpr std::int32_t lamp_start = 0x100;
inline constexpr std::int32_t lamp_fourth_button = 0x200;

// One bit per lamp, 0 at start. Changed by the main thread's frame code and by code inside the
// simulation ticks; atomic, so a change from one never undoes a change from the other.
extern std::atomic<std::int32_t> lamp_bits;

// Writes the current word to `previous`; a negative argument is ANDed in as a mask, any other is
// ORed in. Returns the new word.
std::int32_t change_lamps(std::int32_t& previous, std::int32_t bits);
void read_lamps(std::int32_t& word);
// Lights `lamps` while any of `buttons` is held in the game's action word or the countdown is in
// an odd 256 ms phase, else puts them out; a lamp already in the wanted state is left alone.
void blink_button_lamp(std::int32_t lamps, std::uint32_t buttons);

} // namespace tvl::game
