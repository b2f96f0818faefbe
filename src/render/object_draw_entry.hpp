// ObjectDrawEntry: one item of the object renderer's draw lists, also the form in which the newer
// game's draw-list registry hands its lists to the renderer.
#pragma once

#include <cstdint>

namespace tvl {

struct ObjectDrawEntry {
  // Node index in the object tree; -1 marks an empty entry, which ends a list's drawing.
  std::int32_t object = -1;
  // Squared view distance plus the node's depth bias; sorted lists draw the largest first.
  float depth = 0.0f;
  // Level of detail to draw (the model part).
  std::uint8_t lod = 0;
};

} // namespace tvl
