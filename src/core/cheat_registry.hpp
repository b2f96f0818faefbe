// The newer game's cheat table and the code sets the settings keep of it.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_set>

namespace tvl::neov {

// One row of the cheat table: the code typed on the keypad, the car class it gives (4..9, or 255
// for an effect cheat) and the number of decimal digits of the code.
struct CheatEntry {
  std::int32_t code;
  std::uint8_t car_class;
  std::uint8_t digits;
};

inline constexpr std::size_t cheat_count = 10;

// Rows 0..5 are the car cheats (classes 4..9); rows 6..9 no automatic car reset, crash immunity,
// the car-physics effect and the held race timer.
extern const std::array<CheatEntry, cheat_count> cheat_table;

// Unordered set of cheat codes, as the gameplay settings keep them.
using CheatCodeSet = std::unordered_set<std::int32_t>;

// Whether code is one of the ten cheat codes.
bool is_known_cheat_code(std::int32_t code);

// Drops every code that is not one of the ten cheats.
void remove_unknown_cheat_codes(CheatCodeSet& codes);

} // namespace tvl::neov
