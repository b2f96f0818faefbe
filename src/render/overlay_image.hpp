// OverlayImage: one entry of a frame's overlay-image list, the form in which the games hand their
// HUD sprites to the overlay image renderer.
#pragma once

#include <array>
#include <cstdint>

#include "assets/asset_handle.hpp"

namespace tvl {

// In list order; the element index of an image is its place in the list.
struct OverlayImage {
  // Shown and with a texture; an image not drawn still takes its element index.
  bool drawn = false;
  AssetHandle texture = 0;
  // 0 opaque .. 255 invisible.
  std::uint8_t transparency = 0;
  // Bit 1: mirrored left to right.
  std::uint16_t flags = 0;
  // Window units, y upwards; a negative size is the texture's size times the HUD scale.
  float x = 0.0f;
  float y = 0.0f;
  float width = -1.0f;
  float height = -1.0f;
  float depth = 0.0f;
  // Normalised texture rectangle: top v, bottom v, left u, right u.
  std::array<float, 4> rect{0.0f, 1.0f, 0.0f, 1.0f};
};

} // namespace tvl
