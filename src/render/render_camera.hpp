// The GPU camera: projection, view and camera matrices, the older game's heading and the
// draw-distance scale.
#pragma once

#include "render/view_state.hpp"

namespace tvl {

class RenderCamera {
public:
  explicit RenderCamera(float draw_distance_bias);

  void set_draw_distance_scale(float scale);
  // Perspective with depth 0..1 and clip w = view-space z (positive ahead of the camera).
  void set_perspective(float vertical_fov, float aspect, float near_plane, float far_plane);
  // Copies the view state's view matrix and the game camera; the heading only while the older
  // game (game id 1) runs, so the newer game keeps the values last written.
  void update_from_game();

  Matrix4 projection = identity_matrix;
  Matrix4 view = identity_matrix;
  Matrix4 camera = identity_matrix;
  float heading_cos = 0.0f;
  float heading_neg_sin = 0.0f;
  float draw_distance_scale = 1.0f;
  float inv_draw_distance_scale = 1.0f;
  float inv_draw_distance_scale_sq = 1.0f;
};

} // namespace tvl
