// WorldQuad: one textured quad placed in the world (car shadows, skid marks), as the world-quad
// batcher reads it from the table the games fill.
#pragma once

#include <array>
#include <cstdint>

#include "assets/asset_handle.hpp"

namespace tvl {

struct WorldQuad {
  std::uint8_t hidden = 0;
  // 0 free, 4 in use, -1 end marker; drawn when above 0.
  std::int16_t state = 0;
  // 0 or 5 (5: strict depth comparison and alpha cutout).
  std::int32_t draw_mode = 0;
  std::array<std::array<float, 3>, 4> corners{};
  float opacity = 1.0f;
  AssetHandle texture = 0;
};

} // namespace tvl
