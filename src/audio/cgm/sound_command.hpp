// One command for a sound-board handler, as its command buffer stores it.
#pragma once

#include <array>
#include <cstdint>

namespace tvl::cgm {

struct SoundCommand {
  // The call word when sent, the handler's command code once queued.
  std::uint16_t code = 0;
  std::array<std::uint16_t, 8> args{};
  std::uint8_t arg_count = 0;
};

// A 16-bit argument's low 15 bits, sign-extended: how the board reads coarse positions and loads.
inline int signed15(std::uint16_t v) {
  const int x = v & 0x7FFF;
  return (x & 0x4000) != 0 ? x - 0x8000 : x;
}

// A board position from its coarse argument and seven bits of fraction, in world units.
inline float board_coordinate(std::uint16_t coarse, int fraction7) {
  return static_cast<float>(signed15(coarse) * 128 | (fraction7 & 0x7F)) / 128.0f;
}

} // namespace tvl::cgm
