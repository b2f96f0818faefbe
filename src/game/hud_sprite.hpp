// HudSprite: a 2D overlay sprite of the games' HUDs and screens, and the draw state the overlay
// renderer reads. Only the fields the renderer reads exist so far; the sprite behaviours come later.
#pragma once

#include <array>
#include <cstdint>

#include "assets/asset_handle.hpp"

namespace tvl::game {

struct HudSpriteDrawState {
  // 0 opaque .. 255 invisible.
  std::uint8_t transparency = 0;
  std::uint8_t hidden = 0;
  // Bit 1: mirrored left to right.
  std::uint16_t flags = 0;
  // Window units, y upwards.
  float x = 0.0f;
  float y = 0.0f;
  // Negative: the texture's size times the HUD scale.
  float width = -1.0f;
  float height = -1.0f;
  float depth = 0.0f;
  // Normalised texture rectangle: top v, bottom v, left u, right u.
  std::array<float, 4> rect{0.0f, 1.0f, 0.0f, 1.0f};
  std::int32_t priority = 0x00ffffff;
  AssetHandle handle = 0;
};

struct HudSprite {
  std::uint8_t hidden = 0;
  // The texture; no_asset for none.
  AssetHandle handle = no_asset;
  HudSpriteDrawState draw;
};

} // namespace tvl::game
