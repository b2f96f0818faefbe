// Steering a scripted car round a generated track: a circle about a centre (world axes; the older
// game's about the origin), driven with increasing angle (turn 1,
// the newer game's way) or decreasing angle (turn -1, the older game's), the wheel aimed at the
// point of the circle 60 ft ahead of the car.
#pragma once

#include "game/car_records.hpp"
#include "support/game_data/track_data.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::test {

// The wheel aimed at a point (road axes).
inline float steering_towards(const game::CarSimRecord& car, game::Vec3 target) {
  const game::Matrix3& m = car.orientation.matrix;
  const game::Vec3 d = target - car.position;
  // Body axes: x forward, y right.
  const float ahead = d.x * m[0] + d.y * m[3] + d.z * m[6];
  const float right = d.x * m[1] + d.y * m[4] + d.z * m[7];
  return std::clamp(2.5f * std::atan2(right, ahead), -1.0f, 1.0f);
}

inline float steering_round_the_ring(const game::CarSimRecord& car, float radius = 400.0f, float turn = 1.0f,
                                     game::Vec3 centre = {}) {
  const game::Vec3 p = car.position;
  const float angle = std::atan2(p.y - centre.y, p.x - centre.x) + turn * 60.0f / radius;
  return steering_towards(car,
                          {centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), p.z});
}

// The wheel aimed at the road's centre line a little ahead of the car on any generated track, the
// look-ahead growing with the speed as a driver's eyes go further up the road; or at a line that
// far across the road from it (to the left of the way a route runs, outward on a ring), to pass
// the field.
inline float steering_along_the_road(const game::CarSimRecord& car, const game_data::TrackShape& shape,
                                     float across = 0.0f);

// Round a generated track: a ring's circle, or the road of a track that is no ring.
inline float steering_round_the_ring(const game::CarSimRecord& car, const game_data::TrackShape& ring) {
  if (!ring.route.empty()) return steering_along_the_road(car, ring);
  return steering_round_the_ring(car, ring.radius, ring.turn, ring.origin);
}

// The road's centre point nearest a point; nearest in height too: where the road crosses itself
// the stretch overhead is not the car's.
inline int nearest_centre_point(const game_data::TrackShape& shape, game::Vec3 p) {
  int nearest = 0;
  float best = 1e30f;
  for (int i = 0; i < shape.segments; ++i) {
    const game::Vec3 c = shape.centre(i);
    if (const float d = std::hypot(c.x - p.x, c.y - p.y, c.z - p.z); d < best) {
      best = d;
      nearest = i;
    }
  }
  return nearest;
}

// The same from the centre point the car is known to be at.
inline float steering_along_the_road_from(const game::CarSimRecord& car, const game_data::TrackShape& shape,
                                          int nearest, float across) {
  const game::Vec3 p = car.position;
  const float look = std::max(60.0f, 0.6f * car.speed);
  int k = nearest;
  for (float along = 0.0f; along < look && k < nearest + shape.segments; ++k) {
    const game::Vec3 a = shape.centre(k), b = shape.centre(k + 1);
    along += std::hypot(b.x - a.x, b.y - a.y);
  }
  const game::Vec3 c = shape.centre(k) + shape.across(k) * across;
  // At the car's own height: the road's rise does not turn the wheel.
  return steering_towards(car, {c.x, c.y, p.z});
}

inline float steering_along_the_road(const game::CarSimRecord& car, const game_data::TrackShape& shape,
                                     float across) {
  return steering_along_the_road_from(car, shape, nearest_centre_point(shape, car.position), across);
}

// A driver's place along the road, kept from tick to tick: the centre point nearest the car across
// the ground among the few behind and ahead of the last one, so that a car on the grass beside a
// bridge, or under one, keeps to its own stretch of the lap; and the whole laps it has run since
// the first.
class RoadFollower {
public:
  explicit RoadFollower(const game_data::TrackShape& shape) : shape_(shape) {}
  int follow(game::Vec3 p) {
    if (index_ < 0) {
      index_ = nearest_centre_point(shape_, p);
      return index_;
    }
    int best = index_;
    float nearest = 1e30f;
    for (int k = index_ - 3; k <= index_ + 12; ++k) {
      const game::Vec3 c = shape_.centre(k);
      if (const float d = std::hypot(c.x - p.x, c.y - p.y); d < nearest) {
        nearest = d;
        best = k;
      }
    }
    run_ += best - index_;
    const int n = shape_.segments;
    index_ = ((best % n) + n) % n;
    return index_;
  }
  int index() const { return index_; }
  int laps() const { return run_ < 0 ? 0 : run_ / shape_.segments; }

private:
  const game_data::TrackShape& shape_;
  int index_ = -1;
  // Centre points run since the first, back counted off.
  int run_ = 0;
};

// The pedals of a player who drives as fast as the road allows: the gas held down wherever the car
// can hold the road ahead at its speed, the brake before a bend it could not hold at that speed
// (grip and braking in ft/s^2; the tyres and the brakes of a fast arcade car).
struct Pedals {
  float accelerator = 0.0f;
  float brake = 0.0f;
};
inline Pedals pedals_for_the_road(const game::CarSimRecord& car, const game_data::TrackShape& shape,
                                  float grip = 45.0f, float braking = 30.0f) {
  const float speed = car.speed;
  const float pace = shape.bend_pace(nearest_centre_point(shape, car.position), 1e6f, grip, braking,
                                     speed * speed / (2.0f * braking) + 60.0f);
  if (speed > pace + 5.0f) return {0.0f, 1.0f};
  return {speed > pace ? 0.0f : 1.0f, 0.0f};
}

} // namespace tvl::test
