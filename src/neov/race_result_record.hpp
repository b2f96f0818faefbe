// The 88-byte race result record that the race over step fills and the fast-time tables read.
#pragma once

#include "neov/player_profile.hpp"

#include <cstdint>

namespace tvl::neov {

#pragma pack(push, 1)
struct RaceResultRecord {
  std::uint8_t zero[49];
  PhoneKey phone;
  // Bits 0-2 handling choice, 3 practice race, 4-7 track, 15 linked, 16-20 laps.
  std::uint32_t descriptor;
  std::int32_t race_miles;
  std::int32_t total_miles;
  std::int32_t first_split;
  std::int32_t best_split;
  std::int32_t race_time;
  std::int32_t items;
};
#pragma pack(pop)
static_assert(sizeof(RaceResultRecord) == 88);

} // namespace tvl::neov
