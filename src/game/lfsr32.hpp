// The games' 32-bit shift-register random generator.
#pragma once

#include <cstdint>

namespace tvl::game {

struct Lfsr32 {
  std::uint32_t state = 1;
  std::uint32_t taps = 0xA3000000u;
};

void seed_lfsr(Lfsr32& lfsr);
// state := (state >> 1) XOR (taps when the old bit 0 was 1); returns the new state.
std::uint32_t step_lfsr(Lfsr32& lfsr);
// The next state of effects_lfsr as a value in [0, 1).
float lfsr_unit_random();

// The car effects' generator; simulation thread only.
extern Lfsr32 effects_lfsr;

} // namespace tvl::game
