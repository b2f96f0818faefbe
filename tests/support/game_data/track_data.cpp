// The generated tracks: a ring road on grass, its computer-car paths, world and progress zones.
#include "support/game_data/track_data.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>

#include "game/race_route_data.hpp"
#include "game/shared_math.hpp"
#include "neov/minimap.hpp"
#include "neov/track_locators.hpp"
#include "support/dob_rom_writer.hpp"
#include "support/road_file_writer.hpp"
#include "support/world_file_writer.hpp"

namespace tvl::test::game_data {

namespace {

constexpr float two_pi_f = 2.0f * std::numbers::pi_v<float>;
constexpr std::int16_t unit_fixed = 16384;

std::int32_t road_units(float world) { return static_cast<std::int32_t>(std::lround(world * 40.0f)); }

RoadVertex road_point(game::Vec3 p) { return {road_units(p.x), road_units(p.y), road_units(p.z)}; }

float length2(game::Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

game::Vec3 scaled(game::Vec3 v, float k) { return {v.x * k, v.y * k, v.z * k}; }
game::Vec3 plus(game::Vec3 a, game::Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
game::Vec3 minus(game::Vec3 a, game::Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
game::Vec3 swap_yz(game::Vec3 v) { return {v.x, v.z, v.y}; }
game::Vec3 unit2(game::Vec3 v) {
  const float l = length2(v);
  return {v.x / l, v.y / l, 0.0f};
}

// A polygon over the corners (road units), in the order the polygon test takes as inside: each
// point inside lies on the right of every edge, so the outline's signed area in the polygon's own
// axes is negative. Without a slope it is flat at the first corner's height, in the road's own
// axes; a sloping one lies in the plane through `through` (road units) that rises along `along`
// (road axes) and is level across it, its first corner's height taken from that plane. Returns the
// polygon's index.
struct Slope {
  game::Vec3 along;
  RoadVertex through;
};
std::uint16_t add_polygon(RoadBlock& b, std::vector<RoadVertex> corners, std::uint16_t surface,
                          const Slope* slope = nullptr) {
  // The plane's axes: along the slope, level across it (to its left), and down through it.
  const game::Vec3 along = slope != nullptr ? slope->along : game::Vec3{1.0f, 0.0f, 0.0f};
  const float l = std::sqrt(along.x * along.x + along.y * along.y + along.z * along.z);
  const game::Vec3 u = scaled(along, 1.0f / l);
  const game::Vec3 v = unit2({-u.y, u.x, 0.0f});
  const game::Vec3 w{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  if (slope != nullptr) {
    const RoadVertex& t = slope->through;
    const float run = length2(u);
    const float level =
        (static_cast<float>(corners[0].x - t.x) * u.x + static_cast<float>(corners[0].y - t.y) * u.y) / run;
    corners[0].z = t.z + static_cast<std::int32_t>(std::lround(level * u.z / run));
  }
  const auto local = [&](const RoadVertex& c, const RoadVertex& o) {
    const game::Vec3 d{static_cast<float>(c.x - o.x), static_cast<float>(c.y - o.y),
                       static_cast<float>(c.z - o.z)};
    return RoadVertex{static_cast<std::int32_t>(std::lround(d.x * u.x + d.y * u.y + d.z * u.z)),
                      static_cast<std::int32_t>(std::lround(d.x * v.x + d.y * v.y + d.z * v.z)), 0};
  };
  long long area = 0;
  for (std::size_t k = 0; k < corners.size(); ++k) {
    const RoadVertex p = local(corners[k], corners[0]);
    const RoadVertex q = local(corners[(k + 1) % corners.size()], corners[0]);
    area += static_cast<long long>(p.x) * q.y - static_cast<long long>(q.x) * p.y;
  }
  if (area > 0) std::reverse(corners.begin() + 1, corners.end());
  const RoadVertex origin = corners.front();
  const auto first = static_cast<std::uint16_t>(b.vertices.size());
  b.vertices.push_back(origin);
  for (std::size_t k = 1; k < corners.size(); ++k) b.vertices.push_back(local(corners[k], origin));
  const auto outline = static_cast<std::int32_t>(b.vertex_words.size());
  b.vertex_words.push_back(static_cast<std::uint16_t>(corners.size()));
  for (std::size_t k = 0; k < corners.size(); ++k)
    b.vertex_words.push_back(static_cast<std::uint16_t>(first + k));
  const auto fixed = [](float f) { return static_cast<std::int16_t>(std::lround(f * unit_fixed)); };
  RoadPolygon polygon;
  polygon.surface = surface;
  polygon.frame = {fixed(u.x), fixed(v.x), fixed(w.x), fixed(u.y), fixed(v.y),
                   fixed(w.y), fixed(u.z), fixed(v.z), fixed(w.z)};
  polygon.outline = outline;
  b.polygons.push_back(polygon);
  return static_cast<std::uint16_t>(b.polygons.size() - 1);
}

struct Box {
  std::int32_t x0, y0, x1, y1;
  bool overlaps(const Box& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
};

// A checkpoint of a route in road axes, and how near it a car must pass (ft).
struct RoutePoint {
  game::Vec3 at;
  float reach = 0.0f;
};

// A road through the checkpoints of a route, in route order: round each checkpoint a bend whose
// middle lies within the checkpoint's reach, straights between the bends, each the common tangent
// of the two bends it joins. A bend is as wide as its straights leave room for, between `tightest`
// and `widest` ft of radius, so that a car at speed takes the gentle bends as a player expects and
// slows only for the sharp ones. A bend cuts inside a wide checkpoint, as a road rounding the
// corner between two straights does, as far as the reach allows, so that the road stays within the
// route's outline (and the track's map); at a narrow one its apex is the checkpoint. Points at most `step` ft
// apart, the first in the middle of the first bend.
std::vector<game::Vec3> road_through(std::vector<RoutePoint> points, float tightest, float widest,
                                     float step) {
  if (points.size() > 2 && length2(minus(points.back().at, points.front().at)) < 50.0f) points.pop_back();
  const std::size_t n = points.size();
  const auto at = [&](std::size_t k) { return points[k % n].at; };
  // Each bend's radius, middle, centre (on the inside of its turn) and way round: 1 left
  // (counter-clockwise), -1 right.
  std::vector<float> radius(n), way(n);
  std::vector<game::Vec3> middles(n), centres(n);
  for (std::size_t k = 0; k < n; ++k) {
    const game::Vec3 before = minus(at(k), at(k + n - 1)), after = minus(at(k + 1), at(k));
    const game::Vec3 in = unit2(before), out = unit2(after);
    const float cross = in.x * out.y - in.y * out.x;
    const float half_turn = 0.5f * std::atan2(std::fabs(cross), in.x * out.x + in.y * out.y);
    // Each bend may take a third of either straight beside it.
    const float room = std::min(length2(before), length2(after)) / 3.0f;
    radius[k] = std::clamp(room / std::tan(std::max(half_turn, 0.005f)), tightest, widest);
    // Rounding the corner between the straights puts the bend's middle this far inside it.
    const float corner_cut = radius[k] * (1.0f / std::cos(half_turn) - 1.0f);
    const game::Vec3 inward = unit2(minus(out, in));
    // A narrow checkpoint marks a tight place, where the road keeps to it.
    const float reach = points[k % n].reach;
    middles[k] = plus(at(k), scaled(inward, reach < 300.0f ? 0.0f : std::min(corner_cut, 0.7f * reach)));
    centres[k] = plus(middles[k], scaled(inward, radius[k]));
    way[k] = cross > 0.0f ? 1.0f : -1.0f;
  }
  // The heading of the straight from bend k to the next: the line whose distances from the two
  // centres are the bends' radii, each on the side its bend turns from.
  const auto straight_heading = [&](std::size_t k) {
    const std::size_t next = (k + 1) % n;
    const game::Vec3 d = minus(centres[next], centres[k]);
    const float across = (way[next] * radius[next] - way[k] * radius[k]) / std::max(length2(d), 1.0f);
    return std::atan2(d.y, d.x) - std::asin(std::clamp(across, -1.0f, 1.0f));
  };
  // Where on bend k a car heading that way runs: its left for a right bend, its right for a left.
  const auto angle_on = [&](std::size_t k, float heading) {
    const float x = std::cos(heading), y = std::sin(heading);
    return way[k] < 0.0f ? std::atan2(x, -y) : std::atan2(-x, y);
  };
  const auto on_bend = [&](std::size_t k, float a) {
    return plus(centres[k], {radius[k] * std::cos(a), radius[k] * std::sin(a), 0.0f});
  };
  const auto middle_angle = [&](std::size_t k) {
    const game::Vec3 d = minus(middles[k], centres[k]);
    return std::atan2(d.y, d.x);
  };
  std::vector<game::Vec3> line;
  const auto add_arc = [&](std::size_t k, float from, float to) {
    float sweep = std::remainder(to - from, two_pi_f);
    if (sweep * way[k] < 0.0f) sweep += way[k] * two_pi_f;
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) * radius[k] / step)));
    for (int j = 0; j < pieces; ++j)
      line.push_back(on_bend(k, from + sweep * static_cast<float>(j) / pieces));
  };
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t next = (k + 1) % n;
    const float heading = straight_heading(k);
    add_arc(k, middle_angle(k), angle_on(k, heading));
    const game::Vec3 a = on_bend(k, angle_on(k, heading)), b = on_bend(next, angle_on(next, heading));
    const int pieces = std::max(1, static_cast<int>(std::ceil(length2(minus(b, a)) / step)));
    for (int j = 0; j < pieces; ++j)
      line.push_back(plus(a, scaled(minus(b, a), static_cast<float>(j) / pieces)));
    add_arc(next, angle_on(next, heading), middle_angle(next));
  }
  return line;
}

// The route of an older-game track in road axes (the table's scene x and z are road y and x).
std::vector<RoutePoint> route_points(int track) {
  std::vector<RoutePoint> points;
  for (const game::RouteCheckpointRow& row : game::route_checkpoint_rows[static_cast<std::size_t>(track)])
    points.push_back({{row.z, row.x, 0.0f}, std::sqrt(static_cast<float>(row.radius_squared))});
  return points;
}

} // namespace

float TrackShape::lap_length() const { return measured_lap > 0.0f ? measured_lap : road_length(); }

float TrackShape::road_length() const {
  if (!route.empty()) {
    float sum = 0.0f;
    for (int i = 0; i < segments; ++i) sum += length2(minus(centre(i + 1), centre(i)));
    return sum;
  }
  return static_cast<float>(segments) * length2(minus(centre(1), centre(0)));
}

game::Vec3 TrackShape::outward(game::Vec3 p) const { return unit2(minus(p, origin)); }

game::Vec3 TrackShape::across(int i) const {
  if (route.empty()) return outward(centre(i));
  const game::Vec3 d = plus(unit2(minus(centre(i + 1), centre(i))), unit2(minus(centre(i), centre(i - 1))));
  return unit2({d.y, -d.x, 0.0f});
}

// Road z is down.
bool TrackShape::raised(int i) const { return std::min(centre(i).z, centre(i + 1).z) <= origin.z - 0.5f; }

float TrackShape::path_speed(int i) const {
  constexpr float top = 100.0f;
  // The rings are gentle enough for the paths' top pace all round.
  if (route.empty()) return top;
  return bend_pace(i, top, 25.0f, 12.0f, 300.0f);
}

float TrackShape::bend_pace(int i, float top, float grip, float braking, float look) const {
  // The bend's radius through three points, and the pace a car can hold round it.
  const auto bend_speed = [&](int k) {
    if (route.empty()) return std::min(top, std::sqrt(grip * radius));
    const game::Vec3 a = centre(k - 1), b = centre(k), c = centre(k + 1);
    const float cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (std::fabs(cross) < 1e-3f) return top;
    const float r =
        length2(minus(b, a)) * length2(minus(c, b)) * length2(minus(c, a)) / (2.0f * std::fabs(cross));
    return std::min(top, std::sqrt(grip * r));
  };
  // Braking for the bends within `look` ahead.
  float speed = top, ahead = 0.0f;
  for (int k = i; ahead < look && k < i + segments; ++k) {
    speed = std::min(speed, std::sqrt(bend_speed(k) * bend_speed(k) + 2.0f * braking * ahead));
    ahead += length2(minus(centre(k + 1), centre(k)));
  }
  return speed;
}

game::Vec3 TrackShape::centre(int i) const {
  if (!route.empty()) return route[static_cast<std::size_t>(((i % segments) + segments) % segments)];
  const float angle = turn * two_pi_f * static_cast<float>(((i % segments) + segments) % segments) /
                      static_cast<float>(segments);
  return {origin.x + radius * std::cos(angle), origin.y + radius * std::sin(angle), 0.0f};
}

namespace {

// A newer-game ring in the middle of the area the game's map picture of the track shows: the
// picture's centre texel through the track's calibration, the radius 60 of the picture's 256
// texels on its more crowded axis (at most 1600 ft, for the picture that shows a whole world),
// the segments about 80 ft long. Gentle enough to take at full speed.
void place_on_the_map(TrackShape& shape, int track) {
  const neov::MinimapCalibration& k = neov::minimap_calibration[static_cast<std::size_t>(track % 8)];
  const float texels_per_x = (k.u1 - k.u2) / (k.wx1 - k.wx2);
  const float texels_per_z = (k.v1 - k.v2) / (k.wz1 - k.wz2);
  constexpr float middle = 128.0f;
  // Scene (x, z) is road (y, x).
  shape.origin = {k.wz1 + (middle - k.v1) / texels_per_z, k.wx1 + (middle - k.u1) / texels_per_x, 0.0f};
  shape.radius = std::min(60.0f / std::max(std::fabs(texels_per_x), std::fabs(texels_per_z)), 1600.0f);
  shape.segments = static_cast<int>(std::lround(two_pi_f * shape.radius / 80.0f));
}

// The newer game's first track is measured by its own distance function, made for the arcade's
// road: the road here is laid along the stretches that function reads, straights and bends about
// the points it names, and its checkpoint gates stand on them in order. Scene (x, z), feet, with
// the distances the function reads there: from the start line at the first gate west along the
// top straight (to 12600), round the west bend about (1700, 1500) (0 to 2000), east along the
// lower straight (x + 300) past the second and third gates, clockwise round the loop about
// (4000, 500) (4300 to 10300 by the angle about that point: a rounded rectangle whose corner the
// fourth gate stands on, the fifth on its west side), north up that west side (z + 9800 past
// z 500) over the lower straight on a bridge, left round the bend about (2300, 1200) (11000 to
// 12000) and west along the top straight to the start.
constexpr float start_x = 1823.0f, top_z = 1868.0f, lower_z = 1168.0f;
constexpr float west_centre_x = 1700.0f, west_centre_z = 1500.0f;
constexpr float loop_corner = 300.0f, loop_east_x = 4557.0f, loop_south_z = -366.0f, loop_west_x = 2968.0f;
constexpr float north_bend_x = 2300.0f, north_bend_z = 1200.0f;
// Where the road back north is the bridge: from z 800 on its way north to z 1400 round the bend
// (the function reads the bridge as such from z 900 to 1300), and the ramps either side.
constexpr float deck_from_z = 800.0f, deck_to_z = 1400.0f, ramp_length = 700.0f;
constexpr float first_track_lap = 12600.0f;

// A closed line of scene (x, z) points at most `step` ft apart, stretch by stretch; each stretch
// leaves its end point to the next.
class ScenePlan {
public:
  explicit ScenePlan(float step) : step_(step) {}
  void straight(float x0, float z0, float x1, float z1) {
    const int n = pieces(std::hypot(x1 - x0, z1 - z0));
    for (int j = 0; j < n; ++j) {
      const float t = static_cast<float>(j) / static_cast<float>(n);
      points.push_back({x0 + (x1 - x0) * t, z0 + (z1 - z0) * t});
    }
  }
  // Round (cx, cz) from angle a0 to a1 (radians from scene x toward z), the radius going from r0
  // to r1 on the way.
  void bend(float cx, float cz, float a0, float a1, float r0, float r1) {
    const int n = pieces(std::fabs(a1 - a0) * 0.5f * (r0 + r1));
    for (int j = 0; j < n; ++j) {
      const float t = static_cast<float>(j) / static_cast<float>(n);
      const float a = a0 + (a1 - a0) * t, r = r0 + (r1 - r0) * t;
      points.push_back({cx + r * std::cos(a), cz + r * std::sin(a)});
    }
  }
  std::vector<std::array<float, 2>> points;

private:
  int pieces(float length) const { return std::max(1, static_cast<int>(std::ceil(length / step_))); }
  float step_;
};

float smoothstep(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// The first track's road (road axes, heights included) and the distance its function reads at
// each point.
void lay_first_track(TrackShape& shape) {
  constexpr float pi = std::numbers::pi_v<float>;
  ScenePlan plan(50.0f);
  plan.straight(start_x, top_z, west_centre_x, top_z);
  plan.bend(west_centre_x, west_centre_z, 0.5f * pi, 1.5f * pi, top_z - west_centre_z,
            west_centre_z - lower_z);
  plan.straight(west_centre_x, lower_z, loop_east_x - loop_corner, lower_z);
  plan.bend(loop_east_x - loop_corner, lower_z - loop_corner, 0.5f * pi, 0.0f, loop_corner, loop_corner);
  plan.straight(loop_east_x, lower_z - loop_corner, loop_east_x, loop_south_z + loop_corner);
  plan.bend(loop_east_x - loop_corner, loop_south_z + loop_corner, 0.0f, -0.5f * pi, loop_corner,
            loop_corner);
  plan.straight(loop_east_x - loop_corner, loop_south_z, loop_west_x + loop_corner, loop_south_z);
  plan.bend(loop_west_x + loop_corner, loop_south_z + loop_corner, -0.5f * pi, -pi, loop_corner, loop_corner);
  const std::size_t north = plan.points.size();
  plan.straight(loop_west_x, loop_south_z + loop_corner, loop_west_x, north_bend_z);
  const std::size_t bend = plan.points.size();
  const float bend_radius = loop_west_x - north_bend_x;
  plan.bend(north_bend_x, north_bend_z, 0.0f, 0.5f * pi, bend_radius, bend_radius);
  plan.straight(north_bend_x, top_z, start_x, top_z);

  const std::vector<std::array<float, 2>>& p = plan.points;
  const std::size_t n = p.size();
  std::vector<float> along(n + 1, 0.0f);
  for (std::size_t i = 0; i < n; ++i) {
    const std::array<float, 2>& a = p[i];
    const std::array<float, 2>& b = p[(i + 1) % n];
    along[i + 1] = along[i] + std::hypot(b[0] - a[0], b[1] - a[1]);
  }
  const float deck_from = along[north] + (deck_from_z - (loop_south_z + loop_corner));
  const float deck_to = along[bend] + bend_radius * std::asin((deck_to_z - north_bend_z) / bend_radius);
  const auto height = [&](float s) {
    const float up = smoothstep((s - (deck_from - ramp_length)) / ramp_length);
    const float down = smoothstep((deck_to + ramp_length - s) / ramp_length);
    return first_track_ground + (first_track_deck - first_track_ground) * std::min(up, down);
  };
  shape.route.clear();
  for (std::size_t i = 0; i < n; ++i) shape.route.push_back({p[i][1], p[i][0], -height(along[i])});

  // The function's stretches meet on lines that belong to neither (x 2300 on the top straight): a
  // point exactly on one is read a hair further on.
  neov::CarLocation probe;
  shape.route_distance.clear();
  for (std::size_t i = 0; i < n; ++i) {
    const game::Vec3 here = to_scene(shape.route[i]), next = to_scene(shape.route[(i + 1) % n]);
    float d = neov::locate_on_track0(probe, here);
    if (d == neov::off_track_distance) d = neov::locate_on_track0(probe, here + (next - here) * 1e-3f);
    if (d == neov::off_track_distance) throw std::logic_error("the first track's road leaves its function");
    shape.route_distance.push_back(d);
  }
  shape.measured_lap = first_track_lap;
  shape.segments = static_cast<int>(n);
  // Its pieces are 41 to 50 ft long: two nodes each stand 20 to 25 ft apart.
  shape.path_steps = 2;
  shape.origin.z = -first_track_ground;
  shape.radius = 0.0f;
  for (const game::Vec3& q : shape.route)
    shape.radius = std::max(shape.radius, length2(minus(q, shape.origin)));
}

// The older game's first two tracks are rings about the origin, round which their checkpoints lie
// in order. A race must take a minute to enter the best-times table, so each ring is long enough
// that its default laps (two and three), from the start to the lap line on its inside edge, take
// over a minute even at the fastest car's top speed on the flat (about 225 ft/s).
constexpr std::array<float, 2> older_ring_radius{1350.0f, 1050.0f};

} // namespace

TrackShape track_shape(int game, int track) {
  TrackShape shape;
  shape.turn = game == 1 ? -1.0f : 1.0f;
  shape.path_lead = game == 1 ? 2 : 0;
  if (game == 2) place_on_the_map(shape, track);
  if (game == 2 && track % 8 == 0) lay_first_track(shape);
  if (game == 1 && track < 2) {
    shape.radius = older_ring_radius[static_cast<std::size_t>(track)];
    shape.segments = static_cast<int>(std::lround(two_pi_f * shape.radius / 80.0f));
  }
  // On these tracks the route's checkpoints do not lie round the origin in order (the third
  // track's double back within one side of it), and a ring wide enough for a minute's race would
  // leave them farther apart than a car must pass them: the road runs through them.
  if (game == 1 && track >= 2) {
    shape.route = road_through(route_points(track), 120.0f, 1200.0f, 60.0f);
    shape.segments = static_cast<int>(shape.route.size());
    shape.radius = 0.0f;
    for (const game::Vec3& p : shape.route) shape.radius = std::max(shape.radius, length2(p));
  }
  const auto t = static_cast<std::size_t>(track % 8);
  const std::vector<game::RouteCheckpointRow>& rows = game::route_checkpoint_rows[t];
  const auto lap = static_cast<std::size_t>(game::route_index_rows[t].lap_checkpoint);
  if (game == 1 && lap < rows.size()) {
    const game::Vec3 finish{rows[lap].z, rows[lap].x, 0.0f};
    float nearest = 1e30f;
    for (int i = 0; i < shape.segments; ++i) {
      const float d = length2(minus(shape.centre(i), finish));
      if (d < nearest) {
        nearest = d;
        shape.finish_segment = i;
      }
    }
  }
  return shape;
}

RoadBlock loop_road_block(const TrackShape& shape, bool mirrored, const char* name) {
  RoadBlock b;
  set_block_name(b, name);
  const int n = shape.segments;
  const float flip = mirrored ? -1.0f : 1.0f;
  const auto centre = [&](int i) {
    game::Vec3 c = shape.centre(i);
    c.y *= flip;
    return c;
  };
  const game::Vec3 ring_centre{shape.origin.x, shape.origin.y * flip, 0.0f};

  std::vector<RoadVertex> inner(static_cast<std::size_t>(n)), outer(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const game::Vec3 c = centre(i);
    game::Vec3 out = shape.across(i);
    out.y *= flip;
    inner[static_cast<std::size_t>(i)] = road_point(minus(c, scaled(out, shape.half_width)));
    outer[static_cast<std::size_t>(i)] = road_point(plus(c, scaled(out, shape.half_width)));
  }

  // Road polygons first, then the grass under everything.
  std::vector<Box> boxes;
  for (int i = 0; i < n; ++i) {
    const auto a = static_cast<std::size_t>(i), c = static_cast<std::size_t>((i + 1) % n);
    std::vector<RoadVertex> corners = {inner[a], outer[a], outer[c], inner[c]};
    // A stretch of road that climbs or falls lies in the sloping plane of its centre line. Its
    // outline in its own axes is rounded apart from its neighbours', so it reaches a little past
    // both edges it shares, the one it starts on and the one it ends on: no hairline of grass
    // between it and the stretch before or after, sloping or flat.
    const game::Vec3 rise = minus(centre(i + 1), centre(i));
    const Slope slope{rise, road_point(centre(i))};
    if (rise.z != 0.0f) {
      const game::Vec3 on = scaled(unit2(rise), 0.1f * 40.0f);
      const auto reach = [&](std::size_t k, float way) {
        corners[k].x += static_cast<std::int32_t>(std::lround(way * on.x));
        corners[k].y += static_cast<std::int32_t>(std::lround(way * on.y));
      };
      reach(0, -1.0f);
      reach(1, -1.0f);
      reach(2, 1.0f);
      reach(3, 1.0f);
    }
    add_polygon(b, corners, road_surface, rise.z != 0.0f ? &slope : nullptr);
    Box box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const RoadVertex& v : corners) {
      box.x0 = std::min(box.x0, v.x);
      box.y0 = std::min(box.y0, v.y);
      box.x1 = std::max(box.x1, v.x);
      box.y1 = std::max(box.y1, v.y);
    }
    boxes.push_back(box);
  }
  std::int32_t half = 1;
  const std::int32_t extent = road_units(std::max(std::fabs(ring_centre.x), std::fabs(ring_centre.y)) +
                                         shape.radius + shape.half_width + 60.0f);
  while (half < extent) half *= 2;
  const std::int32_t grass_z = road_units(shape.origin.z + grass_drop);
  const std::uint16_t grass = add_polygon(b,
                                          {{-half, -half, grass_z},
                                           {-half, half - 1, grass_z},
                                           {half - 1, half - 1, grass_z},
                                           {half - 1, -half, grass_z}},
                                          grass_surface);

  // Quad tree: leaves about 50 world units wide; a leaf lists the road polygons whose bounds meet
  // it, then the grass. Leaves with grass alone share one list.
  b.cell_words = {0, 1, grass};
  const std::int32_t grass_only = 1;
  const auto build = [&](auto& self, std::int32_t node) -> void {
    const RoadGridNode bounds = b.grid[static_cast<std::size_t>(node)];
    const std::int32_t ymid = (bounds.y_low + bounds.y_high) >> 1;
    const std::int32_t xmid = (bounds.x_low + bounds.x_high) >> 1;
    for (int q = 0; q < 4; ++q) {
      const bool high_y = (q & 1) != 0, low_x = (q & 2) != 0;
      const std::int32_t y0 = high_y ? ymid : bounds.y_low, y1 = high_y ? bounds.y_high : ymid - 1;
      const std::int32_t x0 = low_x ? bounds.x_low : xmid, x1 = low_x ? xmid - 1 : bounds.x_high;
      const Box cell{x0, y0, x1, y1};
      std::vector<std::uint16_t> list;
      for (std::size_t p = 0; p < boxes.size(); ++p)
        if (boxes[p].overlaps(cell)) list.push_back(static_cast<std::uint16_t>(p));
      std::int32_t& child = b.grid[static_cast<std::size_t>(node)].child[static_cast<std::size_t>(q)];
      if (list.empty()) {
        child = -grass_only;
      } else if (x1 - x0 <= 2048) {
        child = -static_cast<std::int32_t>(b.cell_words.size());
        b.cell_words.push_back(static_cast<std::uint16_t>(list.size() + 1));
        b.cell_words.insert(b.cell_words.end(), list.begin(), list.end());
        b.cell_words.push_back(grass);
      } else {
        const auto index = static_cast<std::int32_t>(b.grid.size());
        b.grid.push_back({node, y0, y1, x0, x1, {0, 0, 0, 0}});
        b.grid[static_cast<std::size_t>(node)].child[static_cast<std::size_t>(q)] = index;
        self(self, index);
      }
    }
  };
  b.grid.push_back({-1, -half, half - 1, -half, half - 1, {0, 0, 0, 0}});
  build(build, 0);

  for (int i = 0; i < n; ++i) {
    const game::Vec3 c = centre(i);
    const game::Vec3 chord = minus(centre(i + 1), c);
    const game::Vec3 f = unit2(chord);
    const game::Vec3 lateral{-f.y, f.x, 0.0f};
    RoadSection s;
    s.position = c;
    s.basis = {f.x, lateral.x, 0.0f, f.y, lateral.y, 0.0f, 0.0f, 0.0f, 1.0f};
    s.lateral_axis = lateral;
    s.left_axis = f;
    s.right_axis = f;
    s.width = 2.0f * shape.half_width;
    s.length = length2(chord);
    // The stretch is longer on the outside of the bend.
    if (shape.route.empty()) {
      const game::Vec3 out = unit2(minus(c, ring_centre));
      s.length_slope = s.length / shape.radius * (lateral.x * out.x + lateral.y * out.y);
    } else {
      // How the road's left edge direction turns from this section to the next.
      const game::Vec3 f1 = unit2(minus(centre(i + 2), centre(i + 1)));
      const game::Vec3 turned = minus(game::Vec3{-f1.y, f1.x, 0.0f}, lateral);
      s.length_slope = f.x * turned.x + f.y * turned.y;
    }
    s.left_half_width = -shape.half_width;
    s.right_half_width = shape.half_width;
    s.road_x = road_units(c.x);
    s.road_y = road_units(c.y);
    b.sections.push_back(s);
  }
  b.header.first_section = 0;
  b.header.last_section = static_cast<std::int16_t>(n - 1);
  b.header.wrap_section = 0;
  return b;
}

game::DronePathTable loop_drone_paths(const TrackShape& shape) {
  game::DronePathTable table{};
  const int steps = shape.path_steps;
  const int count = shape.segments * steps;
  const float offsets[4] = {0.0f, -8.0f, 8.0f, -4.0f};
  for (std::size_t p = 0; p < 4; ++p) {
    game::DronePath& path = table[p];
    path.header.node_count = count;
    path.header.present = 1;
    path.header.rating = static_cast<std::int8_t>(50 - 5 * static_cast<int>(p));
    path.header.loop_start = 0;
    path.header.last_node = static_cast<std::int16_t>(count - 1);
    for (int j = 0; j < count; ++j) {
      const int i = j / steps - shape.path_lead;
      const float t = static_cast<float>(j % steps) / steps;
      const game::Vec3 c = plus(scaled(shape.centre(i), 1.0f - t), scaled(shape.centre(i + 1), t));
      game::DronePathNode& node = path.nodes[static_cast<std::size_t>(j)];
      const game::Vec3 side =
          shape.route.empty()
              ? shape.outward(c)
              : unit2(plus(scaled(shape.across(i), 1.0f - t), scaled(shape.across(i + 1), t)));
      node.position = plus(c, scaled(side, offsets[p]));
      node.target_speed = std::min(100.0f, shape.path_speed(i)) - 5.0f * static_cast<float>(p);
      node.branch = -1;
      node.link = -1;
    }
  }
  return table;
}

TrackObjectSpec track_object_spec(int type) {
  switch (type) {
    case 4: return {4, 30};   // first sign, turned 3 degrees
    case 5: return {5, 1};    // first tree hit
    case 9: return {9, 1500}; // white zone fog thinning from level 500
    case 12: return {12, 3};  // zone sound 0x8061
    case 22: return {22, 5};  // five seconds
    case 21: return {21, -4}; // the banner's face, both sides, takes the FINISH picture
    case 23: return {23, 1};  // second flag
    default: return {static_cast<std::uint16_t>(type), 0};
  }
}

// The finish banner spans the road at the finish; the others stand one after the other.
int track_object_segment(const TrackShape& shape, int type) {
  return type == finish_banner_type ? shape.finish_segment : (2 + type) % shape.segments;
}

std::string glass_pane_name(int k) { return "GLASS" + std::to_string(k + 1); }

namespace {

// The segment a pane stands on and how far along it: a set's panes 16 ft apart from about a third
// of the segment on.
int glass_pane_segment(const TrackShape& shape, int k) {
  return k < glass_panes_per_set ? 0 : shape.segments / 2;
}
float glass_pane_along(int k) { return 0.35f + 0.2f * static_cast<float>(k % glass_panes_per_set); }

} // namespace

game::Vec3 glass_pane_foot(const TrackShape& shape, int k) {
  const int i = glass_pane_segment(shape, k);
  const float t = glass_pane_along(k);
  const game::Vec3 c = plus(scaled(shape.centre(i), 1.0f - t), scaled(shape.centre(i + 1), t));
  return plus(c, scaled(glass_pane_across(shape, k), shape.half_width + 3.0f));
}

game::Vec3 glass_pane_across(const TrackShape& shape, int k) {
  const int i = glass_pane_segment(shape, k);
  if (!shape.route.empty()) return shape.across(i);
  const float t = glass_pane_along(k);
  return shape.outward(plus(scaled(shape.centre(i), 1.0f - t), scaled(shape.centre(i + 1), t)));
}

TrackWorld loop_world(const TrackShape& shape, bool mirrored, int game, int track) {
  TrackWorld world;
  std::vector<WorldRecordSpec> records;
  records.push_back({"TRACKWORLD", {}, game::identity_matrix3, 0, -1, 1});
  const auto place = [&](const std::string& name, game::Vec3 road_position) {
    if (mirrored) road_position.y = -road_position.y;
    if (records.size() > 1) records.back().next_sibling = static_cast<std::int16_t>(records.size());
    records.push_back({name, to_scene(road_position), game::identity_matrix3, 0, -1, -1});
    if (std::find(world.model_names.begin(), world.model_names.end(), name) == world.model_names.end())
      world.model_names.push_back(name);
  };
  if (game == 1) place("SKYDOME", {});
  // Both about the ring's centre, where their models have their origins.
  place("GROUNDPLANE", plus(shape.origin, {0.0f, 0.0f, grass_drop}));
  place("ROADLOOP", shape.origin);
  place("STARTLINE", shape.centre(0));
  for (int k = 0; k < 8; ++k) {
    const int at = k * shape.segments / 8 + shape.segments / 16;
    // On the ground, where the road beside them may be a bridge.
    game::Vec3 c = shape.centre(at);
    c.z = shape.origin.z;
    const game::Vec3 out = shape.across(at);
    place("TREE", plus(c, scaled(out, shape.half_width + 15.0f)));
    place("TREE", minus(c, scaled(out, shape.half_width + 25.0f)));
  }
  // One object per track that the game tags by name, where the game has such a list.
  const char* tagged = nullptr;
  if (game == 1 && track == 0) tagged = "TEMPL1051";
  if (game == 1 && track == 1) tagged = "TEMPL683";
  if (game == 1 && track == 2) tagged = "TEMPL3259";
  if (game == 2 && track == 0) tagged = "G30579";
  if (tagged != nullptr) place(tagged, plus(shape.centre(shape.segments / 4), {0.0f, 0.0f, 0.0f}));
  if (game == 1)
    for (int type = 0; type < track_object_type_count; ++type) {
      const int at = track_object_segment(shape, type);
      const game::Vec3 c = plus(scaled(shape.centre(at), 0.5f), scaled(shape.centre(at + 1), 0.5f));
      place(type < 10 ? "TOBJ0" + std::to_string(type) : "TOBJ" + std::to_string(type), c);
    }
  if (game == 2) {
    for (const int at : {1, shape.segments / 2})
      place("LP_LAMP", plus(shape.centre(at), scaled(shape.across(at), shape.half_width + 5.0f)));
    for (int k = 0; k < glass_pane_count; ++k) place(glass_pane_name(k), glass_pane_foot(shape, k));
  }
  // Placed by the track's dynamic objects, not by the world.
  if (game == 2) world.model_names.emplace_back("SPINSIGN");
  if (game == 2 && track % 8 == 0)
    for (const SceneBlock& b : first_track_blocks()) world.model_names.emplace_back(b.model);
  world.worlds_rom = build_worlds_rom(records);
  return world;
}

namespace {

// A block standing on the ground over scene x0..x1, z0..z1.
SceneBlock block_over(std::string model, float x0, float z0, float x1, float z1, float height) {
  return {std::move(model),   {0.5f * (x0 + x1), first_track_ground, 0.5f * (z0 + z1)},
          {0.0f, 0.0f, 1.0f}, 0.5f * (x1 - x0),
          0.5f * (z1 - z0),   height,
          scene_block_footing};
}

// Narrow blocks fanned about a bend's middle (scene x, z) from angle a0 to a1 (radians from scene x
// toward z), each reaching from the middle to `clearance` short of the road's centre line, whose
// radius at angle a is road_radius(a). Each block's outer face is level with that line at its own
// angle; its sides reach a foot past its share of the bend, so that neighbours overlap. No more:
// neighbours' faces turn apart, and a side reaching further in under the next one's face would be
// the nearest face to a car pressed into that one.
constexpr float fan_overlap = 1.0f;
template <typename RoadRadius>
void fan_about(std::vector<SceneBlock>& out, float cx, float cz, float a0, float a1, int count,
               RoadRadius road_radius, float height) {
  const float share = (a1 - a0) / static_cast<float>(count);
  for (int k = 0; k < count; ++k) {
    const float a = a0 + share * (static_cast<float>(k) + 0.5f);
    const float reach = road_radius(a) - hedge_clearance;
    const game::Vec3 out_dir{std::cos(a), 0.0f, std::sin(a)};
    out.push_back({"HEDGE" + std::to_string(out.size() + 1),
                   {cx + out_dir.x * 0.5f * reach, first_track_ground, cz + out_dir.z * 0.5f * reach},
                   out_dir,
                   reach * std::tan(0.5f * std::fabs(share)) + fan_overlap,
                   0.5f * reach,
                   height,
                   scene_block_footing});
  }
}

// A point inside blocks that overlap is pushed out through the face nearest to it in whichever
// block holds it deepest. The walls along one edge overlap by more than twice the deepest a car
// reaches into them (the collision world counts at most 3 ft): a car pressed into their face near
// a joint is always deeper under the face of one of them than under the other's end, and is pushed
// back out of the face, not along it into the next. Long enough for the longest edge of a raised
// road piece (50 ft on the centre line, about 52 on the outside of the north bend) with that
// overlap, and a little more to spare, at each end, so that the overlap holds well below the road
// too, where the ramps' changing slope tilts neighbours a little apart.
constexpr float wall_overlap = 8.0f;
constexpr float wall_half_length = 26.0f + 0.5f * wall_overlap + 2.0f;

} // namespace

SceneBlock first_track_logo() { return block_over("ORVEXLOGO", 1540.0f, 1410.0f, 2580.0f, 1590.0f, 30.0f); }

std::vector<SceneBlock> first_track_hedge() {
  constexpr float pi = std::numbers::pi_v<float>;
  std::vector<SceneBlock> hedge;
  // The loop: its straight sides 60 ft in from the road, its three rounded corners (radius 300)
  // fanned; the fourth corner is square, where the road north crosses the lower straight.
  const float in = hedge_clearance;
  const float east = loop_east_x - in, south = loop_south_z + in, west = loop_west_x + in,
              north = lower_z - in;
  const float ne_x = loop_east_x - loop_corner, ne_z = lower_z - loop_corner;
  const float sw_x = loop_west_x + loop_corner, s_z = loop_south_z + loop_corner;
  hedge.push_back(block_over("HEDGE1", west, s_z, ne_x, north, loop_hedge_height));
  hedge.push_back(block_over("HEDGE2", sw_x, south, ne_x, s_z, loop_hedge_height));
  hedge.push_back(block_over("HEDGE3", ne_x, s_z, east, ne_z, loop_hedge_height));
  const auto corner = [](float) { return loop_corner; };
  fan_about(hedge, ne_x, ne_z, 0.0f, 0.5f * pi, 6, corner, loop_hedge_height);
  fan_about(hedge, ne_x, s_z, -0.5f * pi, 0.0f, 6, corner, loop_hedge_height);
  fan_about(hedge, sw_x, s_z, pi, 1.5f * pi, 6, corner, loop_hedge_height);
  // The west bend, whose radius runs from the top straight's to the lower straight's.
  const float top_r = top_z - west_centre_z, lower_r = west_centre_z - lower_z;
  fan_about(
      hedge, west_centre_x, west_centre_z, 0.5f * pi, 1.5f * pi, 12,
      [&](float a) { return top_r + (lower_r - top_r) * (a - 0.5f * pi) / pi; }, west_hedge_height);
  return hedge;
}

std::vector<SceneBlock> first_track_walls() {
  static const std::vector<SceneBlock> walls = [] {
    const TrackShape shape = track_shape(2, 0);
    std::vector<SceneBlock> out;
    for (int i = 0; i < shape.segments; ++i) {
      if (!shape.raised(i)) continue;
      const game::Vec3 a = shape.centre(i), b = shape.centre(i + 1);
      const bool deck = std::max(a.z, b.z) <= -first_track_deck + 0.01f;
      for (const float side : {-1.0f, 1.0f}) {
        const game::Vec3 ea = to_scene(plus(a, scaled(shape.across(i), side * shape.half_width)));
        const game::Vec3 eb = to_scene(plus(b, scaled(shape.across(i + 1), side * shape.half_width)));
        game::Vec3 along = minus(eb, ea);
        game::normalise_vec3(along);
        // Level and square to the edge, away from the road.
        game::Vec3 out_dir = game::cross(along, {0.0f, 1.0f, 0.0f});
        out_dir.y = 0.0f;
        game::normalise_vec3(out_dir);
        if (game::dot(out_dir, to_scene(shape.across(i))) * side < 0.0f) out_dir = scaled(out_dir, -1.0f);
        // The first wall of the row starts where its piece starts: its end reaching back past the
        // raised road would stand face on in the way of the cars at the road's edge.
        game::Vec3 middle = scaled(plus(ea, eb), 0.5f);
        if (!shape.raised(i - 1)) middle = plus(ea, scaled(along, wall_half_length));
        out.push_back({deck ? "DECKWALL" : "WALL", plus(middle, scaled(out_dir, wall_half_width)), along,
                       wall_half_width, wall_half_length, wall_height,
                       // Over the lower straight, clear of its cars; beside a ramp, past the ground
                       // wherever the ramp stands.
                       deck ? 10.0f : first_track_deck - first_track_ground + scene_block_footing});
      }
    }
    return out;
  }();
  return walls;
}

std::vector<SceneBlock> first_track_blocks() {
  std::vector<SceneBlock> blocks{first_track_logo()};
  for (std::vector<SceneBlock> more : {first_track_hedge(), first_track_walls()})
    blocks.insert(blocks.end(), more.begin(), more.end());
  return blocks;
}

const SceneBlock* first_track_block(std::string_view model) {
  static const std::vector<SceneBlock> blocks = first_track_blocks();
  for (const SceneBlock& b : blocks)
    if (model == b.model) return &b;
  return nullptr;
}

std::vector<std::uint8_t> loop_dobs_rom(const TrackShape& shape, int track) {
  const game::Vec3 c = shape.centre(shape.segments / 4);
  const game::Vec3 side = shape.route.empty() ? shape.outward(c) : shape.across(shape.segments / 4);
  // The file's axes are the scene's with y and z swapped.
  const game::Vec3 p = to_scene(plus(c, scaled(side, shape.half_width + 30.0f)));
  DobRomWriter dobs;
  dobs.add("SPINSIGN", "spinz 45", dob_at(p.x, p.z, p.y));
  // Each block's model has its origin in the middle of its foot, its length along its own z.
  if (track % 8 == 0)
    for (const SceneBlock& b : first_track_blocks()) {
      game::Vec3 up = minus({0.0f, 1.0f, 0.0f}, scaled(b.along, b.along.y));
      game::normalise_vec3(up);
      const game::Vec3 across = game::cross(up, b.along);
      // The file's rows are the model's x, z and y axes, each in the file's axes.
      const game::Vec3 r0 = swap_yz(across), r1 = swap_yz(b.along), r2 = swap_yz(up);
      dobs.add(b.model, "collision",
               {r0.x, r0.y, r0.z, r1.x, r1.y, r1.z, r2.x, r2.y, r2.z, b.foot.x, b.foot.z, b.foot.y});
    }
  return dobs.bytes();
}

std::vector<std::uint8_t> loop_progress_rom(const TrackShape& shape) {
  std::vector<std::uint8_t> out;
  put_le(out, std::int32_t{2});
  put_le(out, std::uint32_t{0}); // planes
  put_le(out, std::uint32_t{0}); // 12-byte records
  // A road that is no ring is measured by its reference path alone.
  put_le(out, std::uint32_t{shape.route.empty() ? 2u : 0u}); // zones
  const float reach = shape.radius + shape.half_width + 60.0f;
  // Scene (x, z) is road (y, x): the start (road angle 0) is `radius` past the centre in z. The
  // first half of the lap has x at or past the centre's and its distance grows with the angle
  // from the start; the second half counts down from a full lap.
  const float cx = shape.origin.y, cz = shape.origin.x;
  for (int half = 0; half < (shape.route.empty() ? 2 : 0); ++half) {
    const float x_min = half == 0 ? cx : cx - reach;
    // The halves meet at the centre's x, which both hold: no point between them is left out.
    const float x_max = half == 0 ? cx + reach : cx;
    for (const float v : {x_min, cz - reach, x_max, cz + reach}) put_le(out, v);
    for (int k = 0; k < 4; ++k) put_le(out, std::int16_t{-1});
    for (int k = 0; k < 4; ++k) out.push_back(0);
    for (const float v : {cx, cz, 0.0f, cx, cz + shape.radius}) put_le(out, v); // centre, reference point
    put_le(out, half == 0 ? 0.0f : shape.lap_length());                         // distance offset
    put_le(out, 0.0f);
    put_le(out, half == 0 ? shape.lap_length() / two_pi_f : -shape.lap_length() / two_pi_f); // scale
    put_le(out, 0.0f);
    out.push_back(2); // arc
    out.push_back(0); // planes
    out.push_back(0);
    out.push_back(0);
  }
  put_le(out, shape.lap_length());
  return out;
}

std::vector<ReferenceSample> loop_reference_samples(const TrackShape& shape) {
  std::vector<ReferenceSample> out;
  const float lap = shape.lap_length();
  const int n = shape.segments;
  // The distance at a point `into` ft along segment i: the road's own length along it, or on a road
  // laid for its track's function, what that function reads, taken on across the segment.
  const auto distance_at = [&](int i, float into, float along) {
    if (shape.route_distance.empty()) return std::fmod(along, lap);
    const float a = shape.route_distance[static_cast<std::size_t>(i)];
    const float b = shape.route_distance[static_cast<std::size_t>((i + 1) % n)];
    const float d =
        a + std::remainder(b - a, lap) * into / length2(minus(shape.centre(i + 1), shape.centre(i)));
    return d < 0.0f ? d + lap : std::fmod(d, lap);
  };
  // Past a whole lap by a quarter, so that the path's end runs back onto its start.
  const float end = 1.25f * shape.road_length();
  float along = 0.0f, time_ms = 0.0f;
  int i = 0;
  float into = 0.0f;
  while (along <= end && out.size() < 5000) {
    const game::Vec3 a = shape.centre(i), b = shape.centre(i + 1);
    const game::Vec3 forward = unit2(minus(b, a));
    game::Vec3 p = plus(a, scaled(forward, into));
    p.z = a.z + (b.z - a.z) * into / length2(minus(b, a));
    const float speed = std::min(reference_speed, shape.path_speed(i));
    ReferenceSample s;
    s.position = to_scene(p);
    // The record's axes in the scene: across (body x), up (body y) and along (body z).
    const game::Vec3 ahead = to_scene(forward), side = to_scene(game::Vec3{-forward.y, forward.x, 0.0f});
    const game::Matrix3 axes{side.x, 0.0f, ahead.x, side.y, 1.0f, ahead.y, side.z, 0.0f, ahead.z};
    game::matrix_to_quaternion(axes, s.rotation);
    s.track_distance = distance_at(i, into, along);
    s.time_ms = static_cast<std::int32_t>(std::lround(time_ms));
    s.velocity = scaled(ahead, speed);
    s.half_extent = {0.75f * reference_spacing, shape.half_width + reference_margin, reference_reach_up};
    out.push_back(s);
    // On to the next sample, segment by segment.
    float left = reference_spacing;
    while (left > 0.0f) {
      const float room = length2(minus(shape.centre(i + 1), shape.centre(i))) - into;
      if (left < room) {
        into += left;
        left = 0.0f;
      } else {
        left -= room;
        into = 0.0f;
        i = (i + 1) % n;
      }
    }
    along += reference_spacing;
    time_ms += reference_spacing / speed * 1000.0f;
  }
  return out;
}

std::vector<std::uint8_t> loop_reference_path_file(const TrackShape& shape) {
  return reference_path_file({loop_reference_samples(shape)});
}

std::vector<std::uint8_t> reference_path_file(const std::vector<std::vector<ReferenceSample>>& paths) {
  std::vector<std::uint8_t> out;
  put_le(out, std::int32_t{2}); // the reference path file's version
  put_le(out, std::int32_t{8}); // the path table's
  put_le(out, static_cast<std::int32_t>(paths.size()));
  out.push_back(2); // 100-byte samples
  // Where each path starts, and where the last ends; then each path's state word.
  std::int32_t total = 0;
  put_le(out, total);
  for (const std::vector<ReferenceSample>& path : paths) {
    total += static_cast<std::int32_t>(path.size());
    put_le(out, total);
  }
  for (std::size_t k = 0; k <= paths.size(); ++k) put_le(out, std::int32_t{0});
  put_le(out, total);
  for (const std::vector<ReferenceSample>& path : paths)
    for (const ReferenceSample& s : path) {
      const std::size_t start = out.size();
      for (const float v : {s.position.x, s.position.y, s.position.z}) put_le(out, v);
      for (const float v : s.rotation) put_le(out, v);
      put_le(out, s.track_distance);
      put_le(out, s.time_ms);
      put_le(out, std::uint32_t{0}); // state word
      for (const float v : {s.velocity.x, s.velocity.y, s.velocity.z}) put_le(out, v);
      for (const float v : {s.half_extent.x, s.half_extent.y, s.half_extent.z}) put_le(out, v);
      out.resize(start + 100, 0);
    }
  put_le(out, 900.0f); // the paths' sample spacing, squared
  return out;
}

} // namespace tvl::test::game_data
