// The games' 32-bit shift-register random generator.
#include "game/lfsr32.hpp"

namespace tvl::game {

Lfsr32 effects_lfsr;

void seed_lfsr(Lfsr32& lfsr) {
  // A state of 0 would have no bit to shift and no feedback, so every later step would return 0
  // again.
  lfsr.state = 1;
  lfsr.taps = 0xA3000000u;
}

std::uint32_t step_lfsr(Lfsr32& lfsr) {
  const std::uint32_t feedback = (lfsr.state & 1u) ? lfsr.taps : 0u;
  lfsr.state = (lfsr.state >> 1) ^ feedback;
  return lfsr.state;
}

float lfsr_unit_random() { return float(double(step_lfsr(effects_lfsr)) * 0x1p-32); }

} // namespace tvl::game
