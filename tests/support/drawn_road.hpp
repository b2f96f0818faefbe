// The road a loaded track world draws: the triangles of its road model (ROADLOOP) where the world
// places them, so a test can tell that the road the cars drive on is also the road on the screen.
#pragma once

#include "assets/object_loader_registry.hpp"
#include "assets/object_model.hpp"
#include "game/car_records.hpp"
#include "game/object_tree.hpp"

#include <array>
#include <vector>

namespace tvl::test {

using SceneTriangle = std::array<game::Vec3, 3>;

// Scene space; empty when the world draws no road model.
inline std::vector<SceneTriangle> drawn_road_triangles() {
  std::vector<SceneTriangle> triangles;
  const auto& nodes = game::object_tree.nodes;
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    const AssetHandle model = nodes[n].model;
    if (!asset_handle_valid(model)) continue;
    const ObjectModel* road = get_model_by_handle(model);
    if (road == nullptr || road->name != "ROADLOOP") continue;
    // Each node's matrix is relative to its parent: basis rows 0-2, position row 3.
    const auto placed = [&](game::Vec3 p) {
      for (auto i = static_cast<std::int32_t>(n); i >= 0;) {
        const auto& m = nodes[static_cast<std::size_t>(i)].matrix;
        p = {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
             p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
        if (i == game::object_tree.root) break;
        i = nodes[static_cast<std::size_t>(i)].parent;
      }
      return p;
    };
    for (const ModelPart& part : road->parts)
      for (const ModelTriangle& t : part.triangles) {
        SceneTriangle corners;
        for (std::size_t k = 0; k < 3; ++k) {
          const ModelVertex& v = part.vertices.at(t.v[k]);
          corners[k] = placed({v.x, v.y, v.z});
        }
        triangles.push_back(corners);
      }
  }
  return triangles;
}

// Whether a road point (road axes) lies under one of the triangles, seen from above.
inline bool under_drawn_road(const std::vector<SceneTriangle>& triangles, game::Vec3 road_point) {
  const game::Vec3 p = game::to_scene(road_point);
  const auto side = [&](const game::Vec3& a, const game::Vec3& b) {
    return (b.x - a.x) * (p.z - a.z) - (b.z - a.z) * (p.x - a.x);
  };
  for (const SceneTriangle& t : triangles) {
    const float d0 = side(t[0], t[1]), d1 = side(t[1], t[2]), d2 = side(t[2], t[0]);
    if ((d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0)) return true;
  }
  return false;
}

} // namespace tvl::test
