// Race times as text and as digit values for the HUDs of both games.
#pragma once

#include <array>
#include <cstdint>

namespace tvl::game {

// Kind 2: "m:ss.hh" (9:99.99 above 9:59.99); any other kind "mm:ss.hh" (99:59.99 above 99:59.99).
void format_time_digits(std::int32_t ms, std::array<char, 9>& out, int kind);
// Kind 2: minutes, seconds' tens and units, tenths, hundredths; kind 0: hundreds, tens and units
// of ms up to 999; other kinds write nothing.
void split_time_digits(std::int32_t ms, std::array<std::uint8_t, 5>& out, int kind);
// Minutes (tens only from 10), an apostrophe, two second digits, a double quote and three
// fraction digits; returns the length, 8 or 9.
int format_race_time(std::int32_t ms, std::array<char, 16>& out);

struct RaceTimeText {
  explicit RaceTimeText(std::int32_t ms) { length = format_race_time(ms, text); }
  std::array<char, 16> text{};
  int length = 0;
};

} // namespace tvl::game
