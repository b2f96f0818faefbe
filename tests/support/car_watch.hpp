// Cars watched tick by tick on a generated track: the highest any rose over the ground under it and
// the fastest any went. A car being put back on the road glides there above it and is left out
// while it does.
#pragma once

#include "game/car_records.hpp"
#include "game/road_data.hpp"
#include "game/road_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tvl::test {

// Two cars' height, over the ground under a car's middle.
inline constexpr float highest_rise = 8.0f;
// Faster than any car of either game runs on the flat (the newer game flat out on the first
// track's long straight about 250 ft/s).
inline constexpr float fastest_speed = 300.0f;

// How far a point stands above the track's ground under it: the road or the grass, as the track's
// road block lays them, whichever lies nearest beneath the point (a car under a bridge stands on the
// road below it, one beside a ramp on the grass), never a solid block's top. A point standing
// further above all of it than the wheels' query looks reads as that far.
inline float rise_over_the_ground(game::Vec3 p) {
  const RoadBlock* block = game::current_road_block;
  if (block == nullptr || block->grid.empty()) return 0.0f;
  const game::RoadPoint at = game::road_point(p);
  int quadrant = 0;
  const RoadGridNode* cell = game::locate_grid_cell(block->grid, block->grid.data(), at.x, at.y, quadrant);
  // A point a little below the surface (a wheel pressed into it) still stands on it.
  const game::RoadPolygonChoice under =
      game::choose_road_polygon(*block, *cell, quadrant, at, game::road_rise_limit, false);
  const std::int32_t depth = under.polygon != nullptr ? under.depth : game::road_depth_floor;
  return -static_cast<float>(depth) / 40.0f;
}

// The highest any car rose over its ground and the fastest any went, watched after every tick.
class CarWatch {
public:
  void watch() {
    for (std::size_t c = 0; c < game::car_sim_records.size(); ++c) {
      const game::CarSimRecord& car = game::car_sim_records[c];
      if (car.active == 0 || car.reset_countdown != -1) continue;
      const float rise = rise_over_the_ground(car.position);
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
    EXPECT_LE(rise_, highest_rise) << "car " << highest_car_ << " rose above its ground";
    EXPECT_LE(speed_, fastest_speed) << "car " << fastest_car_ << " was thrown";
  }
  // Car ticks at over 60 ft/s: the field races.
  std::uint64_t moving_ticks() const { return moving_ticks_; }

private:
  float rise_ = -1e30f;
  float speed_ = 0.0f;
  std::size_t highest_car_ = 0;
  std::size_t fastest_car_ = 0;
  std::uint64_t moving_ticks_ = 0;
};

} // namespace tvl::test
