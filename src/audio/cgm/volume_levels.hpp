// Cragmoor's output levels on its 0..120 scale, kept by the application outside the sound board.
#pragma once

#include <atomic>
#include <cstdint>

namespace tvl {
struct AudioSettings;
}

namespace tvl::cgm {

struct VolumeLevels {
  explicit VolumeLevels(const AudioSettings& settings);

  // Written by the main thread's focus-volume step and the board thread's system commands, read
  // by the output thread once a block: atomic.
  std::atomic<int> game_level{0};
  std::atomic<int> attract_level{0};
  // Written by the board thread, read by the output thread.
  std::atomic<int> threshold{0};
  // Selects the four-speaker path with reverb; copied from the settings, read by both threads.
  std::atomic<std::uint8_t> reverb{0};
};

} // namespace tvl::cgm
