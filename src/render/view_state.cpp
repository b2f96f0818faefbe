// The view globals shared with game code and the render pass's clear colour.
#include "render/view_state.hpp"

#include <cmath>

namespace tvl {

// Holds the view globals and fills them for the renderer from the game's screen size and angles.
// Both view setters first copy game::screen_size, then derive the half-angle terms and the
// projection scales from the copy, so a resize reaches view_state only when one of them runs
// again. The clear colour is separate and depends on none of this.
ViewState view_state;
ClearColor clear_color;

namespace game {
CameraMatrix camera_matrix;
std::array<float, 2> screen_size{640.0f, 480.0f};
float hud_scale_x = 0;
float hud_scale_y = 0;
} // namespace game

namespace {

void copy_screen_size() {
  view_state.screen_width = game::screen_size[0];
  view_state.screen_height = game::screen_size[1];
  view_state.half_screen_width = game::screen_size[0] * 0.5f;
  view_state.half_screen_height = game::screen_size[1] * 0.5f;
}

} // namespace

void reset_view_projection() {
  copy_screen_size();

  // The games' vertical angle is fixed; the horizontal one follows the window, so 4:3 gives pi/4.
  const double aspect = static_cast<double>(view_state.screen_width) / view_state.screen_height;
  // At 640 x 480 the aspect 1.3333 times 0.31066 is 0.41421, whose arctangent is pi/8; doubled,
  // that is the full angle pi/4.
  view_state.horizontal_fov = static_cast<float>(2.0 * std::atan(aspect * 0.31066019496841685));
  view_state.vertical_fov = 0.60241574f;

  const float half_h = view_state.horizontal_fov * 0.5f;
  view_state.cos_half_horizontal_fov = std::cos(half_h);
  view_state.tan_half_horizontal_fov = std::sin(half_h) / view_state.cos_half_horizontal_fov;
  view_state.inv_tan_half_horizontal_fov = 1.0f / view_state.tan_half_horizontal_fov;

  // Tangent, inverse tangent and cosine of half the fixed vertical angle, written out: a change to
  // 0.60241574 must change these three and the factor in projection_scale_y.
  view_state.tan_half_vertical_fov = 0.31066021f;
  view_state.inv_tan_half_vertical_fov = 3.2189510f;
  view_state.cos_half_vertical_fov = 0.95497882f;

  // At 640 x 480 both scales come to about 772.5 (320 / 0.41421 and 240 * 3.21895), so pixels are
  // square.
  view_state.projection_scale_x = view_state.half_screen_width * view_state.inv_tan_half_horizontal_fov;
  view_state.projection_scale_y = view_state.half_screen_height * 3.2189510f;

  view_state.near_plane = 1.0f;
  view_state.far_plane = 16776960.0f;
  view_state.view_matrix = identity_matrix;
  view_state.ambient_level = 0.5f;
}

// Leaves the planes, view matrix and ambient level as they are. An angle of 0 makes both tangents
// 0 and the divisions by them infinite.
void set_view_fov(float horizontal_fov, float vertical_fov) {
  copy_screen_size();
  view_state.horizontal_fov = horizontal_fov;
  view_state.vertical_fov = vertical_fov;

  const double half_h = horizontal_fov * 0.5f;
  const double half_v = vertical_fov * 0.5f;
  view_state.cos_half_horizontal_fov = static_cast<float>(std::cos(half_h));
  view_state.tan_half_horizontal_fov = static_cast<float>(std::sin(half_h) / std::cos(half_h));
  view_state.inv_tan_half_horizontal_fov = 1.0f / view_state.tan_half_horizontal_fov;
  view_state.cos_half_vertical_fov = static_cast<float>(std::cos(half_v));
  view_state.tan_half_vertical_fov = static_cast<float>(std::sin(half_v) / std::cos(half_v));
  view_state.inv_tan_half_vertical_fov = 1.0f / view_state.tan_half_vertical_fov;

  view_state.projection_scale_x = view_state.half_screen_width / view_state.tan_half_horizontal_fov;
  view_state.projection_scale_y = view_state.half_screen_height / view_state.tan_half_vertical_fov;
}

void set_dim_ambient_light() { view_state.ambient_level = 0.3f; }

// For example 0x00FF8000 gives red 0, green 128 / 255 = 0.502 and blue 1.
void set_clear_color(std::uint32_t rgba) {
  constexpr float scale = 1.0f / 255.0f;
  clear_color.red = static_cast<float>(rgba & 0xFFu) * scale;
  clear_color.green = static_cast<float>((rgba >> 8) & 0xFFu) * scale;
  clear_color.blue = static_cast<float>((rgba >> 16) & 0xFFu) * scale;
}

} // namespace tvl
