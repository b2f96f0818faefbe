// The geometry of road surfaces both games share: locating a point in a block's grid, the
// fixed-point polygon test, flat and banked surface frames, and the contact force of a point
// pressed into a surface.
#pragma once

#include "game/car_records.hpp"
#include "game/road_data.hpp"
#include "game/vec3.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace tvl::game {

// A point in road units.
struct RoadPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t z = 0;
};

// Truncates toward zero, saturating at the 32-bit range; NaN gives 0.
std::int32_t truncate_to_int32(double v);
// World units x 40 in double precision, truncated toward zero (the older game's road point).
RoadPoint road_point(Vec3 world);
// The same product in single precision (the newer game's road point).
RoadPoint road_point_single(Vec3 world);

// Depth limits of the polygon choice, in road units.
inline constexpr std::int32_t road_depth_floor = -10000;
inline constexpr std::int32_t road_rise_limit = 120;

// One descent step: the quadrant of (x, y) in the node.
int grid_quadrant(const RoadGridNode& node, std::int32_t x, std::int32_t y);
// Descends from node through child nodes to the cell that holds (x, y).
const RoadGridNode* descend_grid(std::span<const RoadGridNode> grid, const RoadGridNode* node, std::int32_t x,
                                 std::int32_t y, int& quadrant);
// Climbs from start while (x, y) lies outside it, then descends; returns the node reached and the
// quadrant whose child word names the cell. The grid must be one that loading accepted.
const RoadGridNode* locate_grid_cell(std::span<const RoadGridNode> grid, const RoadGridNode* start,
                                     std::int32_t x, std::int32_t y, int& quadrant);

// Whether p lies inside the polygon's outline (edges included); depth gets the integer depth of p
// below the polygon's plane (positive below).
bool polygon_depth(std::span<const RoadVertex> vertices, std::span<const std::uint16_t> vertex_words,
                   RoadPoint p, const RoadPolygon& polygon, std::int32_t& depth);

// The polygon's own plane: frame = its coefficients x 2^-14, offset = the world point's offset from
// the origin vertex in the frame's columns.
void flat_surface(std::span<const RoadVertex> vertices, std::span<const std::uint16_t> vertex_words,
                  const RoadPolygon& polygon, Vec3 world, Vec3& offset, Matrix3& frame);
// The surface between the section named after the outline and the next one, with crown.
void banked_surface(const RoadBlock& block, std::int32_t outline, Vec3 world, Vec3& offset, Matrix3& frame);
// Banked or flat by the polygon's surface word.
void road_polygon_surface(const RoadBlock& block, const RoadPolygon& polygon, Vec3 world, Vec3& offset,
                          Matrix3& frame);

struct RoadPolygonChoice {
  const RoadPolygon* polygon = nullptr;
  std::int32_t depth = road_depth_floor;
};
// Over the cell's polygons in list order, the one whose depth is below limit and deepest so far
// (ties keep the earlier); kind-5 polygons are passed over when skip_no_contact is set. No polygon
// for an empty cell.
RoadPolygonChoice choose_road_polygon(const RoadBlock& block, const RoadGridNode& cell, int quadrant,
                                      RoadPoint p, std::int32_t limit, bool skip_no_contact);

// A soft surface's normal force (double precision inside), never above 0.
float soft_surface_force(float b, float c, float depth, float normal_speed);

// A car's contact coefficients: A scales friction and the push before contact, B x C the spring.
struct ContactCoefficients {
  float a = 0.0f;
  float b = 0.0f;
  float c = 0.0f;
};
// Per car slot. The arcade games' values are not known to this build (the drive images do not
// hold them), so every car gets the same ones: the spring and damping of the plane surface the
// physics tests drive on. Written on race set-up, read by the simulation thread.
extern std::array<ContactCoefficients, car_slot_count> contact_coefficients;
inline constexpr ContactCoefficients default_contact_coefficients{20000.0f, 200000.0f, 1.0f};
// The car's coefficients by its car index; an index outside the slots uses slot 0's.
const ContactCoefficients& contact_coefficients_of(const CarSimRecord& car);

// The force on a point depth world units below a surface (frame columns: two tangents and the
// depth axis) moving at velocity relative to it, in the car's body axes; soft selects the soft
// surface's normal force.
Vec3 surface_contact_force(const ContactCoefficients& k, const Matrix3& frame, float depth, Vec3 velocity,
                           bool soft, const Matrix3& body);

} // namespace tvl::game
