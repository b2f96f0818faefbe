// The older game's best-times table: per track 100 entries of 16 bytes, in memory exactly as in
// highscores.bin.
#pragma once

#include <array>
#include <cstdint>

namespace tvl::cgm {

struct BestTimeEntry {
  // Race time in milliseconds; 60000..600000 is valid, 600000 marks a placeholder.
  std::uint32_t time_ms = 0;
  // At most 8 characters and a zero byte.
  std::array<char, 9> name{};
  std::uint8_t reserved = 0;
  // 1: set on the mirrored track (the name is drawn reversed).
  std::uint8_t mirrored = 0;
  // The car's model number 0..15, shown as its icon.
  std::uint8_t car_model = 0;
};
static_assert(sizeof(BestTimeEntry) == 16);

inline constexpr int best_times_tracks = 7;
inline constexpr int best_times_rows = 100;

using BestTimesTable = std::array<std::array<BestTimeEntry, best_times_rows>, best_times_tracks>;
static_assert(sizeof(BestTimesTable) == 11200);

// Main thread only: written by the best-times code, read by the best-times screens.
extern BestTimesTable best_times_table;

} // namespace tvl::cgm
