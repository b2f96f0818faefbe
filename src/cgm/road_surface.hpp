// The older game's road-surface queries under a wheel or body corner on the current road block,
// and the ground the car physics stands on once a track's road is loaded.
#pragma once

#include "game/car_records.hpp"
#include "game/surface_query.hpp"
#include "game/vec3.hpp"

#include <cstddef>
#include <cstdint>

namespace tvl::cgm {

// The surface under a wheel point (world units): local offset (its third coordinate the depth
// below the surface), surface kind and surface frame, and the wheel's four surface attributes in
// the car record. With no surface: kind 1, attributes 1, 0, 0, 0, identity frame and the point
// lowered by 200. Moves the wheel's grid cache along. Wheels other than 1 to 3 use wheel 0's slots.
void road_contact(game::CarSimRecord& car, game::Vec3 point, game::Vec3& offset, std::int32_t& kind,
                  game::Matrix3& frame, std::size_t wheel);

// The contact force on a point (world units) moving at velocity: writes the polygon's frame when
// one qualifies and, when the point touches it, its force in body axes into the car's corner
// force of that index. Returns the surface kind that pushed, or 6 when nothing was written.
std::int32_t wheel_contact_force(game::CarSimRecord& car, game::Vec3 point, game::Vec3 velocity,
                                 game::Matrix3& frame, std::size_t wheel);

// The two queries behind the car physics' ground seam.
class RoadSurface final : public game::SurfaceQuery {
public:
  game::WheelGround wheel(game::CarSimRecord& car, std::size_t wheel, game::Vec3 hub) const override;
  game::CornerGround corner(game::CarSimRecord& car, std::size_t corner, game::Vec3 point,
                            game::Vec3 point_velocity) const override;
};

// The older game's race set-up points game::surface_query here once its road data is read.
extern const RoadSurface road_surface;

} // namespace tvl::cgm
