// The car shadow's corners and strength.
#include "game/car_shadow.hpp"

#include "game/car_records.hpp"
#include "game/vec3.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::game {

bool car_shadow_level(const CarSimRecord& sim) {
  const std::array<float, 4>& s = sim.render_suspension;
  return std::fabs(s[0] - s[3]) <= 8.0f && std::fabs(s[1] - s[2]) <= 8.0f;
}

QuadCorners car_shadow_corners(const CarSimRecord& sim, const CarRaceRecord& race, bool viewed,
                               const CarShadowShape& shape) {
  const std::array<float, 4>& s = sim.render_suspension;
  const float lift = viewed ? 0.7f : 0.5f;
  const Vec3 car_up{race.orientation[1], race.orientation[4], race.orientation[7]};
  std::array<Vec3, 4> c{};
  for (std::size_t k = 0; k < 4; ++k) {
    // A wheel on the ground moves along the car's up axis, one in the air straight down.
    const Vec3 up = sim.suspension_travel[k] <= 0.0f ? Vec3{0.0f, 1.0f, 0.0f} : car_up;
    c[k] = race.wheel_position[k] + up * (lift - s[k]);
  }
  // Wheels: 0 front right, 1 front left, 2 rear right, 3 rear left. Each spread pushes two
  // corners apart along the line between them, so the shadow keeps the car's outline.
  const float a = shape[0], b = shape[1], rear = shape[2] * (viewed ? 1.1f : 1.0f);
  const std::array<Vec3, 4> w = c;
  c[0] = c[0] + (w[0] - w[1]) * a + (w[0] - w[2]) * b;
  c[1] = c[1] + (w[1] - w[0]) * a + (w[1] - w[3]) * b;
  c[2] = c[2] + (w[2] - w[3]) * a + (w[2] - w[0]) * rear;
  c[3] = c[3] + (w[3] - w[2]) * a + (w[3] - w[1]) * rear;
  QuadCorners corners{};
  for (std::size_t k = 0; k < 4; ++k) {
    const Vec3 p = c[std::array<std::size_t, 4>{0, 1, 3, 2}[k]];
    corners[k] = {p.x, p.y, p.z};
  }
  return corners;
}

float car_shadow_transparency(const CarSimRecord& sim) {
  const std::array<float, 4>& s = sim.render_suspension;
  const float mean = (s[0] + s[1] + s[2] + s[3]) * 0.25f;
  return std::clamp(mean * 8.0f / 255.0f, 20.0f / 255.0f, 1.0f);
}

} // namespace tvl::game
