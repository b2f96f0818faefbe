// ObjectDrawEntry: one item of the object renderer's draw lists, with what drawing its object
// reads besides the object's uniform block.
#pragma once

#include <cstdint>
#include <span>

#include "assets/asset_handle.hpp"

namespace tvl {

// Taken from the object when it is listed.
struct ObjectDrawSource {
  // No model when either half is negative.
  AssetHandle model = 0;
  // -1: the model's own bank.
  std::int32_t texture_bank = -1;
  // -1 none, else one texture of the bank used for every material.
  std::int32_t texture_override = -1;
  AssetHandle reflection_texture = 0;
  // Grows whenever the reflection texture, texture override or texture bank changes, so the
  // renderer rewrites the descriptor set it derived from them.
  std::int32_t change_count = 0;
  bool depth_test = true;
  bool depth_write = true;
  // Drawn at less than full opacity (its node's translucency), so it always blends.
  bool translucent = false;
};

struct ObjectDrawEntry {
  // Object index: its uniform element and descriptor-set cache entry. -1 marks an empty entry,
  // which ends a list's drawing.
  std::int32_t object = -1;
  // Squared view distance plus the object's depth bias; sorted lists draw the largest first.
  float depth = 0.0f;
  // Level of detail to draw (the model part).
  std::uint8_t lod = 0;
  ObjectDrawSource source;
};

// Farthest first; the order of equal depths is unspecified.
void sort_list_by_depth(std::span<ObjectDrawEntry> entries);

} // namespace tvl
