// The path-following state of a computer car, and of every car's lap progress along path 0.
#pragma once

#include "game/vec3.hpp"

#include <cstdint>

namespace tvl::game {

struct DronePathFollower {
  // The node passed last.
  std::int32_t node = 0;
  float along = 0.0f;
  float lateral = 0.0f;
  float turn = 0.0f;
  float segment_length = 0.0f;
  float target_speed = 0.0f;
  // The world look-ahead point, then after the steering step the target in the car's own axes.
  Vec3 steer_target{};
  // Millisecond-clock value when the node last advanced forwards or was set.
  std::int32_t last_step = 0;
  // A path-0 node to re-enter at, or -1.
  std::int16_t pending_node = -1;
  std::int16_t path = 0;
  std::int16_t preferred_path = 0;
};

} // namespace tvl::game
