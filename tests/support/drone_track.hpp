// Small generated computer-car paths for race tests: a closed stadium loop (two straights joined
// by half circles) on level ground, with an optional second lane and junctions between them.
#pragma once

#include "game/drone_paths.hpp"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace tvl::test {

struct StadiumShape {
  float straight = 600.0f;
  float radius = 200.0f;
  // Distance between nodes along the centre line.
  float spacing = 20.0f;
  float straight_speed = 90.0f;
  float bend_speed = 70.0f;
};

// Points of the loop, starting at the middle of the first straight heading +x and turning toward
// +y (to the right, with z down); `inset` moves them toward the inside.
inline std::vector<game::Vec3> stadium_points(const StadiumShape& s, float inset,
                                              std::vector<float>* speeds = nullptr) {
  std::vector<game::Vec3> out;
  const float r = s.radius - inset;
  const float half = s.straight / 2.0f;
  auto straight = [&](float x0, float dir, float y) {
    const int n = int(s.straight / s.spacing);
    for (int i = 0; i < n; ++i) {
      out.push_back({x0 + dir * float(i) * s.spacing, y, 0.0f});
      if (speeds) speeds->push_back(s.straight_speed);
    }
  };
  auto bend = [&](float cx, float start_angle) {
    const int n = int(std::numbers::pi_v<float> * s.radius / s.spacing);
    for (int i = 0; i < n; ++i) {
      const float a = start_angle + std::numbers::pi_v<float> * float(i) / float(n);
      out.push_back({cx + r * std::sin(a), -r * std::cos(a) + s.radius, 0.0f});
      if (speeds) speeds->push_back(s.bend_speed);
    }
  };
  // From x = 0 along the first straight, round both bends and back to x = 0.
  const int half_n = int(half / s.spacing);
  for (int i = 0; i < half_n; ++i) {
    out.push_back({float(i) * s.spacing, inset, 0.0f});
    if (speeds) speeds->push_back(s.straight_speed);
  }
  bend(half, 0.0f);
  straight(half, -1.0f, 2.0f * s.radius - inset);
  bend(-half, std::numbers::pi_v<float>);
  for (int i = 0; i < half_n; ++i) {
    out.push_back({-half + float(i) * s.spacing, inset, 0.0f});
    if (speeds) speeds->push_back(s.straight_speed);
  }
  return out;
}

inline void set_path(game::DronePath& path, const std::vector<game::Vec3>& points,
                     const std::vector<float>& speeds, std::int8_t rating) {
  path.header.node_count = std::int32_t(points.size());
  path.header.present = 1;
  path.header.rating = rating;
  path.header.loop_start = 0;
  path.header.last_node = std::int16_t(points.size() - 1);
  path.header.start_offset = std::uint16_t(points.size());
  for (std::size_t k = 0; k < points.size(); ++k) {
    game::DronePathNode& n = path.nodes[k];
    n.position = points[k];
    n.target_speed = speeds[k];
    n.steering_mode = 0;
    n.branch = std::int16_t(k);
    n.link = -1;
  }
}

// Path 0 the centre line; with `lanes` 2 also path 1 an inner lane `inset` feet inside it, node
// for node, with a junction every `junction_every` nodes on both.
inline void build_stadium_paths(const StadiumShape& s = {}, int lanes = 1, float inset = 10.0f,
                                int junction_every = 0) {
  game::drone_paths = {};
  std::vector<float> speeds;
  const auto centre = stadium_points(s, 0.0f, &speeds);
  set_path(game::drone_paths[0], centre, speeds, 10);
  if (lanes > 1) set_path(game::drone_paths[1], stadium_points(s, inset), speeds, 10);
  if (junction_every > 0) {
    for (std::size_t k = 0; k < centre.size(); k += std::size_t(junction_every)) {
      game::drone_paths[0].nodes[k].link = std::int16_t(k);
      if (lanes > 1) game::drone_paths[1].nodes[k].link = std::int16_t(k);
    }
  }
  for (std::size_t p = std::size_t(lanes); p < game::drone_path_count; ++p)
    for (auto& n : game::drone_paths[p].nodes) n.branch = -1;
}

} // namespace tvl::test
