// What each sound-effect command code does: {type, record, level, angle, priority} by code.
#pragma once

#include <array>
#include <cstdint>

namespace tvl::cgm {

struct SoundEffectRow {
  std::int32_t type = 0;
  // The parameter record, or for type 10 the code whose sound it stops.
  std::int32_t record = 0;
  std::int32_t level = 0;
  std::int32_t angle = 0;
  std::int32_t priority = 0;
};

namespace effect_type {
inline constexpr int fixed = 0;
inline constexpr int positional = 1;
inline constexpr int listener = 5;
inline constexpr int stop_code = 10;
inline constexpr int stop_key = 11;
inline constexpr int stop_all = 12;
inline constexpr int fixed_with_level = 13;
inline constexpr int opponent_engine = 15;
inline constexpr int loop = 16;
} // namespace effect_type

inline constexpr int sound_effect_count = 145;
extern const std::array<SoundEffectRow, sound_effect_count> sound_effect_table;

} // namespace tvl::cgm
