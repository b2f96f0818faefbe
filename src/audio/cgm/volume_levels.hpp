// Cragmoor's output levels on its 0..120 scale, kept by the application outside the sound board.
#pragma once

#include <cstdint>

namespace tvl {
struct AudioSettings;
}

namespace tvl::cgm {

// The focus-volume step writes the two levels without a lock; the output thread reads them once
// a block.
struct VolumeLevels {
  explicit VolumeLevels(const AudioSettings& settings);

  int game_level = 0;
  int attract_level = 0;
  int threshold = 0;
  std::uint8_t reverb = 0;
};

} // namespace tvl::cgm
