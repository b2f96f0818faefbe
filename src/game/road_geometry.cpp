// Road-surface geometry over loaded road blocks. Loading checked every index these routines
// follow, so they index the block's arrays directly.
#include "game/road_geometry.hpp"

#include "game/shared_math.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tvl::game {

// Finds the road polygon at a point and derives a local frame, an offset and a contact force from
// it. A point is turned into integer road units and located in the quad tree; the polygons listed
// for that cell are tested and the one with the greatest depth below a limit is kept. Its surface
// frame is then built in world units, flat or banked, and the force routine uses such a frame with
// a depth and a velocity. The coefficient table here is the only state, and it starts with
// defaults in every car slot.
std::array<ContactCoefficients, car_slot_count> contact_coefficients = [] {
  std::array<ContactCoefficients, car_slot_count> all{};
  all.fill(default_contact_coefficients);
  return all;
}();

namespace {

constexpr float fixed_scale = 1.0f / 16384.0f;

Vec3 lerp(Vec3 a, Vec3 b, float t) { return a * (1.0f - t) + b * t; }
float lerp(float a, float b, float t) { return a * (1.0f - t) + b * t; }

// The 32-bit sum halved by an arithmetic shift, as the grid's bounds were built.
std::int32_t midpoint(std::int32_t low, std::int32_t high) {
  // Adding as unsigned makes an overflowing sum wrap instead of being undefined. The shift rounds
  // down, not toward zero: -3 and 0 give -2.
  return std::int32_t(std::uint32_t(low) + std::uint32_t(high)) >> 1;
}

bool outside(const RoadGridNode& n, std::int32_t x, std::int32_t y) {
  return y < n.y_low || y > n.y_high || x < n.x_low || x > n.x_high;
}

} // namespace

const ContactCoefficients& contact_coefficients_of(const CarSimRecord& car) {
  const auto i = std::size_t(car.car_index);
  // An index outside the table, including a negative one that became huge as unsigned, falls back
  // to slot 0.
  return contact_coefficients[i < contact_coefficients.size() ? i : 0];
}

// Converting an out-of-range double to an integer is undefined, so NaN becomes 0 and both ends
// saturate. Other values are cut toward zero: -2.7 gives -2.
std::int32_t truncate_to_int32(double v) {
  if (std::isnan(v)) return 0;
  if (v <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (v >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  return std::int32_t(v);
}

RoadPoint road_point(Vec3 w) {
  const double s = road_units_per_world_unit;
  return {truncate_to_int32(double(w.x) * s), truncate_to_int32(double(w.y) * s),
          truncate_to_int32(double(w.z) * s)};
}

// Multiplies in single precision, so the product is rounded before it is cut. For 0.7f this gives
// 28, where road_point gives 27; the two are not interchangeable.
RoadPoint road_point_single(Vec3 w) {
  const float s = road_units_per_world_unit;
  return {truncate_to_int32(w.x * s), truncate_to_int32(w.y * s), truncate_to_int32(w.z * s)};
}

int grid_quadrant(const RoadGridNode& node, std::int32_t x, std::int32_t y) {
  // A coordinate on the midpoint belongs to the upper half. In a node spanning 0 to 100 both ways,
  // x 20 and y 70 give 2 + 1 = quadrant 3.
  return (y >= midpoint(node.y_low, node.y_high) ? 1 : 0) + (x < midpoint(node.x_low, node.x_high) ? 2 : 0);
}

const RoadGridNode* descend_grid(std::span<const RoadGridNode> grid, const RoadGridNode* node, std::int32_t x,
                                 std::int32_t y, int& quadrant) {
  quadrant = grid_quadrant(*node, x, y);
  // Stops at an empty cell or a polygon list. The returned node and quadrant belong together: the
  // child entry they select is what choose_road_polygon reads.
  while (node->child[std::size_t(quadrant)] > 0) {
    node = &grid[std::size_t(node->child[std::size_t(quadrant)])];
    quadrant = grid_quadrant(*node, x, y);
  }
  return node;
}

// Climbs from start, which must be a node of this same grid, until a node contains the point, then
// descends. A start near the point saves the walk from the root. A point outside even the root
// still ends in some cell, so the result does not prove that the point is within bounds.
const RoadGridNode* locate_grid_cell(std::span<const RoadGridNode> grid, const RoadGridNode* start,
                                     std::int32_t x, std::int32_t y, int& quadrant) {
  const RoadGridNode* node = start;
  while (outside(*node, x, y) && node->parent != -1) node = &grid[std::size_t(node->parent)];
  return descend_grid(grid, node, x, y, quadrant);
}

bool polygon_depth(std::span<const RoadVertex> vertices, std::span<const std::uint16_t> words, RoadPoint p,
                   const RoadPolygon& polygon, std::int32_t& depth) {
  const auto o = std::size_t(polygon.outline);
  const std::size_t n = words[o];
  const RoadVertex& origin = vertices[words[o + 1]];
  // Widened to 64 bits because the difference of two 32-bit coordinates can overflow.
  const auto dx = float(std::int64_t(p.x) - origin.x);
  const auto dy = float(std::int64_t(p.y) - origin.y);
  const auto dz = float(std::int64_t(p.z) - origin.z);
  const auto& c = polygon.frame;
  const float u = std::trunc((float(c[0]) * dx + float(c[3]) * dy + float(c[6]) * dz) * fixed_scale);
  const float v = std::trunc((float(c[1]) * dx + float(c[4]) * dy + float(c[7]) * dz) * fixed_scale);
  // Outline vertices follow the origin's word; the last is at o + n.
  const RoadVertex& last = vertices[words[o + n]];
  // The origin is (0, 0) in local coordinates, so the two edges that meet there need no
  // subtraction; this one runs from the last vertex back to it. A point passes when it lies on the
  // inner side of each edge or exactly on it, as with an outline (0, 0), (0, 10), (10, 10), (10,
  // 0). Points on a shared edge can therefore match both neighbours.
  if (float(last.x) * v - float(last.y) * u < 0.0f) return false;
  const RoadVertex* f = &vertices[words[o + 2]];
  if (float(f->y) * u - float(f->x) * v < 0.0f) return false;
  for (std::size_t i = o + 3; i <= o + n; ++i) {
    const RoadVertex& m = vertices[words[i]];
    const auto my = float(std::int64_t(m.y) - f->y), mx = float(std::int64_t(m.x) - f->x);
    if (my * (u - float(f->x)) - (v - float(f->y)) * mx < 0.0f) return false;
    f = &m;
  }
  // Depth is the offset along the frame's third column in whole road units, and is written only
  // when the point is inside the outline.
  depth =
      truncate_to_int32(std::trunc((float(c[2]) * dx + float(c[5]) * dy + float(c[8]) * dz) * fixed_scale));
  return true;
}

void flat_surface(std::span<const RoadVertex> vertices, std::span<const std::uint16_t> words,
                  const RoadPolygon& polygon, Vec3 world, Vec3& offset, Matrix3& frame) {
  for (std::size_t i = 0; i < 9; ++i) frame[i] = float(polygon.frame[i]) * fixed_scale;
  const RoadVertex& o = vertices[words[std::size_t(polygon.outline) + 1]];
  // 0.025 is one fortieth, turning road units into world units: 400 becomes 10.
  const Vec3 origin{float(o.x * 0.025), float(o.y * 0.025), float(o.z * 0.025)};
  to_local_frame(offset, origin, frame, world);
}

void banked_surface(const RoadBlock& block, std::int32_t outline, Vec3 world, Vec3& offset, Matrix3& frame) {
  const auto o = std::size_t(outline);
  // The section index follows the outline's words: with the count 4 at word 10, the vertices are
  // words 11 to 14 and the section is word 15.
  const std::size_t s_index = block.vertex_words[o + 1 + block.vertex_words[o]];
  const RoadSection& s = block.sections[s_index];
  const RoadSection& n = s_index + 1 < block.sections.size()
                             ? block.sections[s_index + 1]
                             : block.sections[std::size_t(block.header.wrap_section)];
  Vec3 local;
  to_local_frame(local, s.position, s.basis, world);
  const float l0 = local.x, l1 = local.y;
  // Each side of the centre has its own width, which varies with l0. The centre gives 0.5; with a
  // right width of 8, l1 = 4 gives 0.75.
  const float t = l1 <= 0.0f ? 0.5f - 0.5f * l1 / (s.left_half_width + s.left_width_change * l0)
                             : 0.5f + 0.5f * l1 / (s.right_half_width + s.right_width_change * l0);
  const float len = (s.length_slope - s.shear) * l1 + s.length;
  // Runs from 0 at this section to 1 at the next, corrected for shear. With length 20, shear and
  // length_slope both 0.1, l0 = 5 and l1 = 4, it is 4.6 / 20 = 0.23.
  const float along = (l0 - l1 * s.shear) / len;
  const Vec3 c0 =
      lerp(s.left_axis, s.right_axis, t) * (1.0f - along) + lerp(n.left_axis, n.right_axis, t) * along;
  const Vec3 c1 = s.lateral_axis * (1.0f - along) + n.lateral_axis * along;
  const Vec3 c2 = cross(c0, c1);
  const float g = lerp(s.left_crown, s.right_crown, t);
  const float h = lerp(n.left_crown, n.right_crown, t);
  // A cubic that is 0 at both sections, so the crown adds no step where stretches meet; it leaves
  // with slope g and arrives with slope -h. With g = h = 0.1, len 20 and along 0.5 it raises the
  // surface by 0.5.
  const float crown = len * (g * along - (2.0f * g - h) * along * along + (g - h) * along * along * along);
  const Vec3 q = (s.position + s.lateral_axis * (s.width * (t - 0.5f))) * (1.0f - along) +
                 (n.position + n.lateral_axis * (n.width * (t - 0.5f))) * along + c2 * crown;
  frame = {c0.x, c1.x, c2.x, c0.y, c1.y, c2.y, c0.z, c1.z, c2.z};
  to_local_frame(offset, q, frame, world);
}

void road_polygon_surface(const RoadBlock& block, const RoadPolygon& polygon, Vec3 world, Vec3& offset,
                          Matrix3& frame) {
  if (polygon.banked()) {
    banked_surface(block, polygon.outline, world, offset, frame);
  } else {
    flat_surface(block.vertices, block.vertex_words, polygon, world, offset, frame);
  }
}

RoadPolygonChoice choose_road_polygon(const RoadBlock& block, const RoadGridNode& cell, int quadrant,
                                      RoadPoint p, std::int32_t limit, bool skip_no_contact) {
  RoadPolygonChoice best;
  const std::int32_t child = cell.child[std::size_t(quadrant)];
  if (child >= 0) return best;
  // Widened before negating, since the lowest 32-bit value has no positive counterpart.
  const auto k = std::size_t(-std::int64_t(child));
  const std::size_t count = block.cell_words[k];
  for (std::size_t i = 1; i <= count; ++i) {
    const RoadPolygon& polygon = block.polygons[block.cell_words[k + i]];
    if (skip_no_contact && polygon.kind() == road_kind_no_contact) continue;
    std::int32_t depth = 0;
    if (!polygon_depth(block.vertices, block.vertex_words, p, polygon, depth)) continue;
    // With limit 100 and depth 30 held, 120 is passed over and 80 replaces it. On equal depths the
    // polygon listed first stays.
    if (depth < limit && depth > best.depth) best = {&polygon, depth};
  }
  return best;
}

float soft_surface_force(float b, float c, float depth, float normal_speed) {
  const double f = depth > 0.25f ? double(c) * double(b) * (double(normal_speed) + 1.0) * -0.5
                                 : (double(depth) + 0.25) * -16000.0 + double(normal_speed) * -2000.0;
  // The force is never positive: depth 0 at normal speed -3 works out as -4000 + 6000, which is
  // cut to 0.
  return float(std::min(f, 0.0));
}

Vec3 surface_contact_force(const ContactCoefficients& k, const Matrix3& frame, float depth, Vec3 velocity,
                           bool soft, const Matrix3& body) {
  const float w0 = dot(velocity, matrix_column(frame, 0));
  const float w1 = dot(velocity, matrix_column(frame, 1));
  // The floor avoids dividing by zero when nothing slides. Above it, dividing by n leaves only the
  // sliding direction, so friction does not grow with speed.
  const float n = std::max(1e-4f, std::sqrt(w0 * w0 + w1 * w1));
  const float friction = k.a * (depth + 0.25f) * -1.5f;
  const float vn = dot(velocity, matrix_column(frame, 2));
  float normal = 0.0f;
  if (soft) {
    normal = soft_surface_force(k.b, k.c, depth, vn);
  } else if (depth >= 0.0f) {
    normal = k.c * (-4.0f * depth - vn) * k.b * 0.25f;
  } else {
    normal = k.a * -0.25f;
  }
  normal = std::clamp(normal, -1e6f, 1e6f);
  // The force is built along the surface's axes, turned to world axes here, then projected onto
  // the body's columns.
  const Vec3 world = multiply(frame, {friction * w0 / n, friction * w1 / n, normal});
  return {dot(world, matrix_column(body, 0)), dot(world, matrix_column(body, 1)),
          dot(world, matrix_column(body, 2))};
}

} // namespace tvl::game
