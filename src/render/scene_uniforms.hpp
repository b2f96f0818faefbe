// The 496-byte scene block of descriptor set 0, shared by every pipeline, and how a frame fills it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "render/render_camera.hpp"
#include "render/view_state.hpp"

namespace tvl {

// Scalar block layout: vec3 members packed, the fog table with a 4-byte stride. Matrices row by
// row; the shaders declare them column-major, so nothing is transposed.
struct SceneUniforms {
  Matrix4 projection;
  Matrix4 view;
  Matrix4 camera;
  std::array<float, 3> light_direction;
  float one_minus_ambient;
  std::array<float, 2> window_size;
  float aspect_correction;
  float hud_position_bias;
  std::array<float, 3> fog_color;
  std::uint32_t flags;
  std::array<float, 64> fog_table;
};

static_assert(sizeof(SceneUniforms) == 496);
static_assert(offsetof(SceneUniforms, projection) == 0);
static_assert(offsetof(SceneUniforms, view) == 64);
static_assert(offsetof(SceneUniforms, camera) == 128);
static_assert(offsetof(SceneUniforms, light_direction) == 192);
static_assert(offsetof(SceneUniforms, one_minus_ambient) == 204);
static_assert(offsetof(SceneUniforms, window_size) == 208);
static_assert(offsetof(SceneUniforms, aspect_correction) == 216);
static_assert(offsetof(SceneUniforms, hud_position_bias) == 220);
static_assert(offsetof(SceneUniforms, fog_color) == 224);
static_assert(offsetof(SceneUniforms, flags) == 236);
static_assert(offsetof(SceneUniforms, fog_table) == 240);

inline constexpr std::uint32_t scene_flag_fog = 0x1;
inline constexpr std::uint32_t scene_flag_mirrored = 0x2;
// With scene_flag_fog: every level of the table is 0, so only fragments past its last step, where
// fog runs on to full, take any (the shaders skip the table for the nearer ones).
inline constexpr std::uint32_t scene_flag_fog_levels_zero = 0x4;

// The game's lighting and fog for one frame (the game runtime's scene lighting record).
struct SceneLightingValues {
  std::array<float, 3> light_direction{};
  bool fog_enabled = false;
  std::array<float, 3> fog_color{};
  std::array<float, 64> fog_table{};
};

// Builds the frame's block: matrices from the camera, lighting and ambient from the game and the
// view state, window metrics, then the fog part (all zero unless fog is on).
SceneUniforms make_scene_uniforms(const RenderCamera& camera, const ViewState& view,
                                  const SceneLightingValues& lighting, std::int32_t window_width,
                                  std::int32_t window_height, float hud_position_bias, bool mirrored);

} // namespace tvl
