// Time formatting of the HUDs: minutes, seconds and fractions from milliseconds.
#include "game/time_text.hpp"

#include <algorithm>

namespace tvl::game {

namespace {

// Turns a millisecond count into digits for display, either as zero-terminated text or as plain
// digit values. Negative times count as zero in each formatter, because v % 10 of a negative
// number would give characters below '0'. Callers divide down to the place they want and let the
// helper drop the higher places: for 83456 ms, m / 100 is 834 and gives '4'. No state is kept
// between calls.
char digit(std::int32_t v) { return static_cast<char>('0' + v % 10); }

} // namespace

void format_time_digits(std::int32_t ms, std::array<char, 9>& out, int kind) {
  const std::int32_t m = std::max(ms, 0);
  out.fill(0);
  // Writes the six characters ":ss.hh" from index at, so start 1 ends at index 6 and start 2 at
  // index 7. The zeros from the fill behind them end the text.
  const auto tail = [&](std::size_t at) {
    const std::int32_t seconds = (m / 1000) % 60;
    out[at] = ':';
    out[at + 1] = digit(seconds / 10);
    out[at + 2] = digit(seconds);
    out[at + 3] = '.';
    out[at + 4] = digit(m / 100);
    out[at + 5] = digit(m / 10);
  };
  if (kind == 2) {
    if (m > 599999) {
      // The count of 8 takes in the literal's terminator.
      std::copy_n("9:99.99", 8, out.begin());
      return;
    }
    out[0] = digit((m / 60000) % 60);
    tail(1);
    return;
  }
  if (m > 5999999) {
    std::copy_n("99:59.99", 9, out.begin());
    return;
  }
  out[0] = digit(m / 600000);
  out[1] = digit(m / 60000);
  tail(2);
}

void split_time_digits(std::int32_t ms, std::array<std::uint8_t, 5>& out, int kind) {
  std::int32_t m = std::max(ms, 0);
  if (kind == 2) {
    const std::int32_t seconds = (m / 1000) % 60;
    out[0] = static_cast<std::uint8_t>((m / 60000) % 60 % 10);
    out[1] = static_cast<std::uint8_t>(seconds / 10);
    out[2] = static_cast<std::uint8_t>(seconds % 10);
    out[3] = static_cast<std::uint8_t>((m / 100) % 10);
    out[4] = static_cast<std::uint8_t>((m / 10) % 10);
  } else if (kind == 0) {
    // The cap keeps out[0] a single digit: 1500 gives 9, 9, 9. Elements 3 and 4 keep what the
    // caller had in them.
    m = std::min(m, 999);
    out[0] = static_cast<std::uint8_t>(m / 100);
    out[1] = static_cast<std::uint8_t>((m / 10) % 10);
    out[2] = static_cast<std::uint8_t>(m % 10);
  }
}

int format_race_time(std::int32_t ms, std::array<char, 16>& out) {
  // A negative time would make digits below '0'; it shows as 0'00"000.
  const std::int32_t a = std::clamp(ms, 0, 5999999);
  const std::int32_t minutes = (a / 1000) / 60, seconds = (a / 1000) % 60;
  out.fill(0);
  int n = 0;
  // The tens digit shifts all later characters by one, hence the running index: 83456 gives
  // 1'23"456 with length 8, 600000 gives 10'00"000 with length 9.
  if (minutes >= 10) out[std::size_t(n++)] = digit(minutes / 10);
  out[std::size_t(n++)] = digit(minutes);
  out[std::size_t(n++)] = '\'';
  out[std::size_t(n++)] = digit(seconds / 10);
  out[std::size_t(n++)] = digit(seconds);
  out[std::size_t(n++)] = '"';
  out[std::size_t(n++)] = digit(a / 100);
  out[std::size_t(n++)] = digit(a / 10);
  out[std::size_t(n++)] = digit(a);
  return n;
}

} // namespace tvl::game
