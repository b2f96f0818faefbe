// The older game's best-times table as the HUD reads it: per track 100 entries of 16 bytes.
#pragma once

#include <array>
#include <cstdint>

namespace tvl::cgm {

struct BestTimeEntry {
  // Time, name and the rest of the record as the best-times code keeps them.
  std::array<std::uint8_t, 14> record{};
  // Non-zero: set on the mirrored track.
  std::uint8_t mirror_track = 0;
  // Low 4 bits: the car icon number 0..11.
  std::uint8_t car_attributes = 0;
};
static_assert(sizeof(BestTimeEntry) == 16);

inline constexpr int best_times_tracks = 7;
inline constexpr int best_times_rows = 100;

using BestTimesTable = std::array<std::array<BestTimeEntry, best_times_rows>, best_times_tracks>;

// Main thread only: written by the best-times code, read by the best-times screens.
extern BestTimesTable best_times_table;

} // namespace tvl::cgm
