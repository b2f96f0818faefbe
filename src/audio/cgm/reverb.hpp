// Cragmoor's reverb unit: two delay lines and their send gains.
#pragma once

#include <array>

namespace tvl::cgm {

struct ReverbPreset;

struct Reverb {
  Reverb() = default;

  int enabled = 0;
  const ReverbPreset* preset = nullptr;
  int position_a = 0;
  int position_b = 0;
  // Line A uses samples 0..2047, line B 2048..3071.
  std::array<float, 3072> delay{};
  std::array<float, 2> send_gain{};
  float send_level = 1.0f;
  std::array<float, 2> target_gain{1.0f, 1.0f};
};

} // namespace tvl::cgm
