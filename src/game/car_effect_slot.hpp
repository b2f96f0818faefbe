// One per-frame effect callback slot of a car's race record (wheel spin, smoke, skid marks...).
#pragma once

#include <cstdint>

namespace tvl::game {

struct CarEffectSlot;
// Called with run 1 every frame and run 0 to release the slot.
using CarEffectCallback = void (*)(CarEffectSlot& slot, std::int32_t run);

struct CarEffectSlot {
  float value = 0.0f;
  std::int32_t start_time = 0;
  std::int16_t car_index = 0;
  // Object-tree index of the effect's render object, -1 none.
  std::int32_t render_object = -1;
  std::uint64_t parameter = 0;
  CarEffectCallback callback = nullptr;
  std::uint64_t extra = 0;
};

// The crash flash of both games runs in a car's first effect slot: a flipbook of frames 40 ms
// apart, the wrecked model from the seventh, hidden after the sixteenth. The slot's parameter
// counts the frames and its extra word holds the last frame's time.
inline constexpr std::int32_t crash_flash_frames = 16;
inline constexpr std::int32_t crash_flash_wreck_frame = 7;

inline void arm_crash_flash(CarEffectSlot& slot, std::int16_t car, std::int32_t object, std::int32_t now,
                            CarEffectCallback step) {
  slot.start_time = now;
  slot.value = 0.0f;
  slot.car_index = car;
  slot.render_object = object;
  slot.parameter = 0;
  slot.extra = static_cast<std::uint64_t>(static_cast<std::uint32_t>(now));
  slot.callback = step;
}

// The frame count the flash steps to once more than 40 ms have passed since its last frame, or 0.
inline std::int32_t next_crash_flash_frame(CarEffectSlot& slot, std::int32_t now) {
  const auto last = static_cast<std::int32_t>(static_cast<std::uint32_t>(slot.extra));
  if (now - last <= 40) return 0;
  slot.extra = static_cast<std::uint64_t>(static_cast<std::uint32_t>(now));
  return static_cast<std::int32_t>(++slot.parameter);
}

} // namespace tvl::game
