// The view globals shared with game code (screen size, fields of view, planes, view matrix) and
// the clear colour of the render pass.
#pragma once

#include <array>
#include <cstdint>

namespace tvl {

// 4 x 4 floats row by row: basis vectors in rows 0-2 (w 0), translation in row 3 (w 1); points
// transform as row vectors (p x M).
using Matrix4 = std::array<float, 16>;

inline constexpr Matrix4 identity_matrix{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                         0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

struct ViewState {
  float screen_width = 0.0f;
  float screen_height = 0.0f;
  float horizontal_fov = 0.0f;
  float vertical_fov = 0.0f;
  float tan_half_horizontal_fov = 0.0f;
  float tan_half_vertical_fov = 0.0f;
  float inv_tan_half_horizontal_fov = 0.0f;
  float inv_tan_half_vertical_fov = 0.0f;
  float cos_half_horizontal_fov = 0.0f;
  float cos_half_vertical_fov = 0.0f;
  float near_plane = 1.0f;
  float far_plane = 16776960.0f;
  float half_screen_width = 0.0f;
  float half_screen_height = 0.0f;
  float projection_scale_x = 0.0f;
  float projection_scale_y = 0.0f;
  // World to camera, written by the game's camera code.
  Matrix4 view_matrix = identity_matrix;
  float ambient_level = 0.5f;
  // The object tree's root for this frame; the main loop copies it before the 3D passes.
  std::int32_t root_node = -1;
};

struct ClearColor {
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
};

// Main thread only: game code writes these inside the game step, the renderer reads them after it.
extern ViewState view_state;
extern ClearColor clear_color;

// Resets the view state from the game's screen size: fixed vertical angle, horizontal angle
// following the window's aspect, default planes, identity view, default ambient.
void reset_view_projection();
// Stores both angles (radians, full angles) and recomputes what derives from them.
void set_view_fov(float horizontal_fov, float vertical_fov);
void set_dim_ambient_light();
// Packed RGBA8 with red in the low byte; the alpha byte is ignored.
void set_clear_color(std::uint32_t rgba);

namespace game {

// The game camera (camera to world) and whether a camera has been set; written by game code.
struct CameraMatrix {
  Matrix4 matrix = identity_matrix;
  std::uint8_t set = 0;
};

// Game-side view inputs; the game runtime's camera and HUD-layout code writes them.
extern CameraMatrix camera_matrix;
// The window size in pixels as the game keeps it (its HUD layout stores it on every resize).
extern std::array<float, 2> screen_size;
// The HUD scale (window height / 384 both ways) that sizes overlay sprites of negative width or
// height; the game's HUD layout stores it on every resize.
extern float hud_scale_x;
extern float hud_scale_y;

} // namespace game

} // namespace tvl
