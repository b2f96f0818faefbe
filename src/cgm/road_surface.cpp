// The older game's road queries over game::current_road_block.
#include "cgm/road_surface.hpp"

#include "game/road_data.hpp"
#include "game/road_geometry.hpp"

#include <cmath>

namespace tvl::cgm {

// Answers what road lies under a point, for the car physics. Both queries find the grid cell from
// a cached node, choose a polygon in it and measure the point against that polygon. The wheel
// query goes through road_contact, which stores the surface attributes and the reached cell in the
// car record; the corner query goes through contact_force, which works out a push and stores it in
// corner_force. The object itself holds no state: all that lasts between calls is in the car
// record, by wheel slot.
const RoadSurface road_surface;

namespace {

using game::Matrix3;
using game::Vec3;

// Keeps the index within the four-entry wheel arrays: 2 stays 2, while 4 or more falls back to
// slot 0 and shares its cursor and results.
std::size_t wheel_slot(std::size_t wheel) { return wheel <= 3 ? wheel : 0; }

// The cell under p from the wheel's cached node; a cache that does not lie in the current grid
// (a car not reset since the road changed) starts from the root.
const RoadGridNode* locate(const RoadBlock& block, const RoadGridNode* cached, game::RoadPoint p,
                           int& quadrant) {
  // The root is taken from the grid's first node, so callers must have checked that the grid is
  // not empty.
  const RoadGridNode* start = block.owns(cached) ? cached : block.grid.data();
  return game::locate_grid_cell(block.grid, start, p.x, p.y, quadrant);
}

} // namespace

void road_contact(game::CarSimRecord& car, Vec3 point, Vec3& offset, std::int32_t& kind, Matrix3& frame,
                  std::size_t wheel) {
  const std::size_t w = wheel_slot(wheel);
  const RoadBlock* block = game::current_road_block;
  const RoadPolygon* polygon = nullptr;
  if (block != nullptr && !block->grid.empty()) {
    const game::RoadPoint p = game::road_point(point);
    int quadrant = 0;
    const RoadGridNode* cell = locate(*block, car.road_cursor[w], p, quadrant);
    // Stored even when no polygon is chosen afterwards, so the next query of this slot starts near
    // the same place.
    car.road_cursor[w] = cell;
    polygon = game::choose_road_polygon(*block, *cell, quadrant, p, game::road_rise_limit, false).polygon;
  }
  // Without a block or grid the polygon is still null and leaves here, so the code below can rely
  // on block being set.
  if (polygon == nullptr || polygon->kind() == road_kind_no_contact) {
    kind = 1;
    car.surface_code[w] = 1;
    car.time_scale_level[w] = 0;
    car.road_words[w] = 0;
    car.road_words[w + 4] = 0;
    offset = {point.x, point.y, point.z - 200.0f};
    frame = game::identity_matrix3;
    return;
  }
  game::road_polygon_surface(*block, *polygon, point, offset, frame);
  kind = polygon->kind();
  // Two four-bit fields of one word: a surface of 0x0320 gives code 2 and level 3.
  car.surface_code[w] = std::int16_t((polygon->surface >> 4) & 0xF);
  car.time_scale_level[w] = std::uint16_t((polygon->surface >> 8) & 0xF);
  car.road_words[w] = std::uint16_t(polygon->attribute3);
  // The eight road words are two sets of four: wheel 2 has attribute3 in word 2 and attribute4 in
  // word 6.
  car.road_words[w + 4] = std::uint16_t(polygon->attribute4);
}

namespace {

// The force query, also giving the depth below the polygon's plane when it pushed.
std::int32_t contact_force(game::CarSimRecord& car, Vec3 point, Vec3 velocity, Matrix3& frame,
                           std::size_t wheel, float& depth_out) {
  const std::size_t w = wheel_slot(wheel);
  const RoadBlock* block = game::current_road_block;
  if (block == nullptr || block->grid.empty()) return 6;
  const game::RoadPoint p = game::road_point(point);
  int quadrant = 0;
  const RoadGridNode* cell = locate(*block, car.road_cursor[w], p, quadrant);
  const game::RoadPolygonChoice choice =
      game::choose_road_polygon(*block, *cell, quadrant, p, game::road_rise_limit, false);
  // Ends early for a point far off the polygon, before its plane is worked out.
  if (choice.polygon == nullptr || choice.depth <= -10) return 6;
  Vec3 offset;
  // The force follows the polygon's own plane, banked or not.
  game::flat_surface(block->vertices, block->vertex_words, *choice.polygon, point, offset, frame);
  const float depth = offset.z;
  // A point up to a quarter unit on the other side of the plane still counts as touching: -0.2
  // pushes, -0.25 does not. Written as a negated test, it also turns away a depth that is not a
  // number. The frame has been written by now, so callers must go by the returned kind.
  if (!(depth > -0.25f)) return 6;
  const std::int32_t kind = choice.polygon->kind();
  // A polygon of the no-contact kind still gets a force here, with the kind passed on as a flag,
  // whereas road_contact treats it as no surface at all.
  car.corner_force[w] =
      game::surface_contact_force(game::contact_coefficients_of(car), frame, depth, velocity,
                                  kind == road_kind_no_contact, car.orientation.matrix);
  depth_out = depth;
  return kind;
}

} // namespace

std::int32_t wheel_contact_force(game::CarSimRecord& car, Vec3 point, Vec3 velocity, Matrix3& frame,
                                 std::size_t wheel) {
  float depth = 0.0f;
  return contact_force(car, point, velocity, frame, wheel, depth);
}

// Must call road_contact first, since the code, level and words are read back from the car's slot
// that it has just filled.
game::WheelGround RoadSurface::wheel(game::CarSimRecord& car, std::size_t wheel, Vec3 hub) const {
  game::WheelGround ground;
  Vec3 offset;
  Matrix3 frame;
  road_contact(car, hub, offset, ground.kind, frame, wheel);
  const std::size_t w = wheel_slot(wheel);
  ground.frame.matrix = frame;
  ground.frame.refresh_fixed_point();
  ground.code = car.surface_code[w];
  ground.time_scale_level = car.time_scale_level[w];
  ground.road_word = car.road_words[w];
  ground.route_word = car.road_words[w + 4];
  ground.depth = offset.z;
  return ground;
}

game::CornerGround RoadSurface::corner(game::CarSimRecord& car, std::size_t corner, Vec3 point,
                                       Vec3 point_velocity) const {
  game::CornerGround ground;
  Matrix3 frame{};
  ground.kind = contact_force(car, point, point_velocity, frame, corner, ground.depth);
  // Belongs to this query only when the kind is not 6; otherwise the slot still holds an earlier
  // force.
  ground.force = car.corner_force[wheel_slot(corner)];
  return ground;
}

} // namespace tvl::cgm
