// Cars watched tick by tick on a generated track: the highest any rose over the road under it and
// the fastest any went. A car being put back on the road glides there above it and is left out
// while it does.
#pragma once

#include "game/car_records.hpp"
#include "support/game_data/track_data.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tvl::test {

// Two cars' height, over the road under a car's middle.
inline constexpr float highest_rise = 8.0f;
// Faster than any car of either game runs on the flat (the newer game flat out on the first
// track's long straight about 250 ft/s).
inline constexpr float fastest_speed = 300.0f;

// The highest stretch of road within 60 ft across the ground of a point (road axes), where a
// bridge crosses the road beneath it; the ground away from the road.
inline float road_height_under(const game_data::TrackShape& shape, game::Vec3 p) {
  float height = -shape.origin.z;
  for (int i = 0; i < shape.segments; ++i) {
    const game::Vec3 c = shape.centre(i);
    if (std::hypot(c.x - p.x, c.y - p.y) < 60.0f) height = std::max(height, -c.z);
  }
  return height;
}

// The highest any car rose over its road and the fastest any went, watched after every tick.
class CarWatch {
public:
  explicit CarWatch(int game, int track) : shape_(game_data::track_shape(game, track)) {}

  void watch() {
    for (std::size_t c = 0; c < game::car_sim_records.size(); ++c) {
      const game::CarSimRecord& car = game::car_sim_records[c];
      if (car.active == 0 || car.reset_countdown != -1) continue;
      const float rise = -car.position.z - road_height_under(shape_, car.position);
      const game::Vec3 v = car.world_velocity;
      const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
      if (rise > rise_) {
        rise_ = rise;
        highest_car_ = c;
      }
      if (speed > speed_) {
        speed_ = speed;
        fastest_car_ = c;
      }
      moving_ticks_ += speed > 60.0f ? 1 : 0;
    }
  }

  void expect_on_the_road() const {
    EXPECT_LE(rise_, highest_rise) << "car " << highest_car_ << " rose above its road";
    EXPECT_LE(speed_, fastest_speed) << "car " << fastest_car_ << " was thrown";
  }
  // Car ticks at over 60 ft/s: the field races.
  std::uint64_t moving_ticks() const { return moving_ticks_; }

private:
  game_data::TrackShape shape_;
  float rise_ = -1e30f;
  float speed_ = 0.0f;
  std::size_t highest_car_ = 0;
  std::size_t fastest_car_ = 0;
  std::uint64_t moving_ticks_ = 0;
};

} // namespace tvl::test
