// The ground both games' car physics stands on: the query the road and collision-world code
// answers for each wheel and collision-box corner, and a plane that stands in where no track is
// loaded.
#pragma once

#include "game/car_records.hpp"

#include <cstdint>

namespace tvl::game {

// What the ground says under one wheel hub.
struct WheelGround {
  // Third column of the float matrix: the ground normal in world axes (pointing down, into the
  // ground, as world z does).
  ContactFrame frame{};
  // 6 none, 3 deadly, 1 and 5 other kinds.
  std::int32_t kind = 6;
  std::int16_t code = 6;
  std::uint16_t time_scale_level = 0;
  std::uint16_t road_word = 0;
  std::uint16_t route_word = 0;
  // How far the hub lies below the surface along the normal (negative above it).
  float depth = 0.0f;
  // World velocity of the surface under the wheel (moving platforms).
  Vec3 surface_velocity{};
};

// What the ground says about one collision-box corner.
struct CornerGround {
  // Body axes.
  Vec3 force{};
  std::int32_t kind = 6;
  float depth = 0.0f;
};

// The queries may move per-wheel caches kept in the car record.
class SurfaceQuery {
public:
  virtual ~SurfaceQuery() = default;
  virtual WheelGround wheel(CarSimRecord& car, std::size_t wheel, Vec3 hub) const = 0;
  virtual CornerGround corner(CarSimRecord& car, std::size_t corner, Vec3 point,
                              Vec3 point_velocity) const = 0;
};

// A plane through `point` whose downward normal is `normal` (unit); every point of it has the same
// surface kind. Corners below it are pushed out by a stiff spring and damper.
class PlaneSurface final : public SurfaceQuery {
public:
  PlaneSurface(Vec3 point, Vec3 normal, std::int32_t kind = 5);
  // A level plane at world height z.
  static PlaneSurface level(float z, std::int32_t kind = 5);
  // A plane rising toward -y by `bank` radians about the world x axis, through (0, 0, z).
  static PlaneSurface banked(float z, float bank, std::int32_t kind = 5);

  WheelGround wheel(CarSimRecord& car, std::size_t wheel, Vec3 hub) const override;
  CornerGround corner(CarSimRecord& car, std::size_t corner, Vec3 point, Vec3 point_velocity) const override;

private:
  Vec3 point_;
  Vec3 normal_;
  ContactFrame frame_{};
  std::int32_t kind_;
};

// The ground the driving tick asks; null until a track's road or collision world is loaded (then
// every wheel is in the air). Simulation thread; changed only while the tick is stopped.
extern const SurfaceQuery* surface_query;

} // namespace tvl::game
