// Track distances of the newer game through the loaded track's distance function.
#include "neov/track_progress.hpp"

#include "game/camera_base.hpp"
#include "render/view_state.hpp"

namespace tvl::neov {

TrackDistanceFunction track_distance_function = nullptr;

float track_distance_at(game::Vec3 position) {
  return track_distance_function ? track_distance_function(position) : off_track_distance;
}

bool is_view_facing_forward() {
  const game::Vec3 here = game::camera_base_position;
  // One unit along the camera's forward axis (row 2 of the camera matrix).
  const auto& m = game::camera_matrix.matrix;
  const game::Vec3 ahead = here + game::Vec3{m[8], m[9], m[10]};
  const float a = track_distance_at(here);
  const float b = track_distance_at(ahead);
  if (a == off_track_distance || b == off_track_distance) return true;
  const float f = b - a;
  // A step of more than 1000 backward crossed the start line going forward.
  return (f >= 0.0f && f <= 1000.0f) || f < -1000.0f;
}

} // namespace tvl::neov
