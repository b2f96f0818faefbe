// The GPU camera built each frame from the game's camera and the view state.
#include "render/render_camera.hpp"

#include <cmath>

#include "core/app_globals.hpp"

namespace tvl {

RenderCamera::RenderCamera(float draw_distance_bias) { set_draw_distance_scale(draw_distance_bias); }

void RenderCamera::set_draw_distance_scale(float scale) {
  draw_distance_scale = scale;
  inv_draw_distance_scale = 1.0f / scale;
  inv_draw_distance_scale_sq = inv_draw_distance_scale * inv_draw_distance_scale;
}

void RenderCamera::set_perspective(float vertical_fov, float aspect, float near_plane, float far_plane) {
  const float e = std::tan(vertical_fov * 0.5f);
  projection.fill(0.0f);
  projection[0] = 1.0f / (aspect * e);
  projection[5] = 1.0f / e;
  projection[10] = far_plane / (far_plane - near_plane);
  projection[11] = 1.0f;
  projection[14] = -(near_plane * far_plane) / (far_plane - near_plane);
}

void RenderCamera::update_from_game() {
  view = view_state.view_matrix;
  camera = game::camera_matrix.matrix;
  // Heading of the camera's forward axis (row 2).
  const float h = std::atan2(camera[8], camera[10]);
  if (active_game.load() == 1) {
    heading_cos = std::cos(h);
    heading_neg_sin = -std::sin(h);
  }
}

} // namespace tvl
