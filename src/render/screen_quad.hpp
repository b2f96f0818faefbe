// ScreenVertex and ScreenQuad, the 2D vertex and quad of every HUD, menu, text and movie quad,
// and the builders that place them on the 640 x 480 virtual screen or in window pixels.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "assets/asset_handle.hpp"

namespace tvl {

// Quad flag bits.
inline constexpr std::int16_t quad_anchor_left = 0x1;
inline constexpr std::int16_t quad_anchor_right = 0x2;
inline constexpr std::int16_t quad_window_pixels = 0x40;
inline constexpr std::int16_t quad_vertex_alpha = 0x80;
inline constexpr std::int16_t quad_mirror_perspective = 0x100;

inline constexpr float virtual_screen_width = 640.0f;
inline constexpr float virtual_screen_height = 480.0f;

// The 1 x 1 white texture untextured quads sample.
inline constexpr AssetHandle plain_texture = make_asset_handle(0, 2);

// Positions in virtual-screen units (y down) or window pixels; texture coordinates in texel units
// of the 256-unit texture space.
struct ScreenVertex {
  float x = 0.0f;
  float y = 0.0f;
  float u = 0.0f;
  float v = 0.0f;
  // RGBA8, red in the low byte.
  std::uint32_t color = 0;
  // 1.0 for flat quads; anything else marks a perspective quad and is 1 / its distance from the
  // camera (scene units), which places it in depth among the scene's objects.
  float w = 1.0f;

  static std::vector<vk::VertexInputBindingDescription> binding_descriptions();
  static std::vector<vk::VertexInputAttributeDescription> attribute_descriptions();
};
static_assert(sizeof(ScreenVertex) == 24);

// Corners left-bottom, left-top, right-bottom, right-top.
struct ScreenQuad {
  std::int16_t flags = 0;
  AssetHandle texture = 0;
  std::array<ScreenVertex, 4> vertices{};

  ScreenQuad() = default;
  ScreenQuad(AssetHandle texture, const std::array<ScreenVertex, 4>& vertices, std::int16_t flags)
      : flags(flags), texture(texture), vertices(vertices) {}
};

// A builder's quad and whether it was written (0: the rectangle is off screen, quad untouched).
struct ClippedScreenQuad {
  ScreenQuad quad;
  std::uint8_t visible = 0;
};

// Main thread only: the HUD mirror flag the newer game sets for mirrored tracks; the builders
// reflect x when it is set.
extern std::uint8_t screen_mirror_flag;

void make_centered_quad(ScreenQuad& out, AssetHandle texture, float cx, float cy, float half_width,
                        float half_height, float tu, float tv, float texture_half_width,
                        float texture_half_height, std::uint32_t color, std::int16_t flags);
void make_clipped_centered_quad(ClippedScreenQuad& out, AssetHandle texture, float clip_width,
                                float clip_height, float cx, float cy, float half_width, float half_height,
                                float w, float tu, float tv, float texture_half_width,
                                float texture_half_height, std::uint32_t color, std::int16_t flags);
void make_rotated_screen_quad(ScreenQuad& out, AssetHandle texture, float angle, float offset,
                              float half_width, float half_height, std::uint32_t color,
                              float texture_v_scale);
void make_solid_quad(ScreenQuad& out, float x, float y, float half_width, float half_height,
                     std::uint32_t rgb, std::uint8_t left_alpha, std::uint8_t right_alpha,
                     std::int16_t flags);
void make_rotated_clipped_quad(ClippedScreenQuad& out, AssetHandle texture, float cx, float cy,
                               float half_width, float half_height, float w, float tu, float tv,
                               float texture_radius_u, float texture_radius_v, float angle,
                               std::uint32_t color);

} // namespace tvl
