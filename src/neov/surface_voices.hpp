// The newer game's surface voices: the viewed car's wheels choose one of three looped surface
// voices (or the water voice), pitched by the car's speed and levelled by its surface-sound level;
// and the resets that silence them and a car's tyre voices. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvl::neov {

struct SurfaceVoice {
  // 0 voice 4, 1 voice 5, 2 voice 7, 6 water.
  std::uint16_t state = 0;
  std::uint16_t level = 0;
  float pitch = 1.0f;
};
struct WaterVoice {
  std::uint16_t level = 0;
  float pitch = 1.0f;
};
extern SurfaceVoice surface_voice;
extern WaterVoice water_voice;

// Once per race frame with update set; without it, or while the viewed car's state flag 0x10 is
// set, the voices fall silent.
void update_surface_voices(bool update);
void silence_surface_voices(std::size_t car);
void silence_tyre_voices(std::size_t car);
// The viewed car's surface-sound level: its speed squared, so the surfaces roar up with speed.
std::uint32_t surface_sound_level(std::size_t car);

} // namespace tvl::neov
