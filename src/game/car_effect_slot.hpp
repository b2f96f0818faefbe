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

} // namespace tvl::game
