// Which handler takes each sound call 0x8000..0x80FF, with how many arguments and as which code.
#pragma once

#include <array>
#include <cstdint>

namespace tvl::cgm {

namespace handler_id {
inline constexpr int output = 1;
inline constexpr int idle = 2;
inline constexpr int system = 4;
inline constexpr int sound_effects = 6;
inline constexpr int music = 7;
inline constexpr int synth = 9;
} // namespace handler_id

struct SoundCallRow {
  std::uint8_t handler;
  std::uint8_t arg_count;
  std::uint8_t code;
};

// Indexed by call & 0x7FFF.
extern const std::array<SoundCallRow, 256> sound_call_table;

} // namespace tvl::cgm
