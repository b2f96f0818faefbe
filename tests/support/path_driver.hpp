// Drives a car of the physics rig along a computer-car path as a steady driver would: steering
// toward a point a little ahead on the path, holding a speed, for one lap of the path.
#pragma once

#include "game/drone_paths.hpp"
#include "support/car_physics_rig.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::test {

struct LapDrive {
  // How much of the path the car passed, node by node (1 a lap).
  float laps = 0.0f;
  // Ticks after the first second on which a wheel stood on a surface other than the road's.
  int off_road_ticks = 0;
};

// Places car 0 on the path's first node facing its second, a little above the road.
inline game::CarSimRecord& place_on_path(CarPhysicsRig& rig, const game::DronePath& path) {
  const game::Vec3 start = path.nodes[0].position, next = path.nodes[1].position;
  return rig.place(0, {start.x, start.y, start.z - 0.75f}, std::atan2(next.y - start.y, next.x - start.x));
}

// Drives until the car has passed every node of the path back to the first, or max_seconds pass.
inline LapDrive drive_lap(CarPhysicsRig& rig, game::CarSimRecord& car, const game::DronePath& path,
                          float speed, std::int32_t road_kind, float max_seconds = 70.0f) {
  const int n = path.header.node_count;
  const auto node = [&](int i) { return path.nodes[static_cast<std::size_t>(i % n)].position; };
  LapDrive result;
  int target = 1;
  const int ticks = static_cast<int>(max_seconds / rig.tick_seconds());
  for (int i = 0; i < ticks && target <= n; ++i) {
    while (target <= n &&
           std::hypot(node(target).x - car.position.x, node(target).y - car.position.y) < 30.0f)
      ++target;
    const game::Vec3 t = node(target);
    const auto& m = car.orientation.matrix;
    const float dx = t.x - car.position.x, dy = t.y - car.position.y;
    // Body x is forward, body y right (z down): a positive error is a target to the right.
    const float error = std::atan2(m[0] * dy - m[3] * dx, m[0] * dx + m[3] * dy);
    car.steering_input = static_cast<std::int16_t>(std::clamp(error * 4000.0f, -2000.0f, 2000.0f));
    car.accelerator = std::clamp((speed - car.speed) * 0.1f, 0.0f, 1.0f);
    rig.tick();
    if (static_cast<float>(i) * rig.tick_seconds() > 1.0f &&
        std::any_of(car.surface_kind.begin(), car.surface_kind.end(),
                    [&](std::int32_t k) { return k != road_kind; }))
      ++result.off_road_ticks;
  }
  result.laps = static_cast<float>(target - 1) / static_cast<float>(n);
  return result;
}

} // namespace tvl::test
