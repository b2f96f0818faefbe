// What a view from the own car sees of that car: the parts of a car's object branch that the last
// drawn frame drew around the camera's eye.
#pragma once

#include "assets/object_loader_registry.hpp"
#include "game/object_tree.hpp"
#include "render/view_state.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tvl::test {

// The camera's eye as the frame set it.
inline game::Vec3 camera_eye() {
  const Matrix4& m = game::camera_matrix.matrix;
  return {m[12], m[13], m[14]};
}

namespace detail {

inline Matrix4 multiply_rows(const Matrix4& a, const Matrix4& b) {
  Matrix4 out{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k)
        out[std::size_t(r * 4 + c)] += a[std::size_t(r * 4 + k)] * b[std::size_t(k * 4 + c)];
  return out;
}

// The point in the axes of a node whose world matrix is m (basis rows, position row).
inline game::Vec3 to_local(const Matrix4& m, game::Vec3 p) {
  const float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
  const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  if (std::fabs(det) < 1e-12f) return {std::numeric_limits<float>::infinity(), 0.0f, 0.0f};
  const game::Vec3 v{p.x - m[12], p.y - m[13], p.z - m[14]};
  // v = l . B with l a row: l = v . B^-1.
  const std::array<float, 9> inv{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
                                 (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
                                 (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
  return {v.x * inv[0] + v.y * inv[3] + v.z * inv[6], v.x * inv[1] + v.y * inv[4] + v.z * inv[7],
          v.x * inv[2] + v.y * inv[5] + v.z * inv[8]};
}

inline void collect_around(std::int32_t n, const Matrix4& parent, game::Vec3 eye,
                           std::vector<std::string>& out) {
  const game::ObjectNode& node = game::object_tree.node(n);
  Matrix4 local = node.matrix;
  if ((node.flags & game::node_scaled) != 0)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) local[std::size_t(r * 4 + c)] *= node.scale[std::size_t(r)];
  const Matrix4 world = multiply_rows(local, parent);
  if ((node.flags & game::node_drawn) != 0 && asset_handle_valid(node.model)) {
    const ObjectModel* model = get_model_by_handle(node.model);
    game::Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (const ModelPart& part : model->parts)
      for (const ModelVertex& v : part.vertices) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
      }
    const game::Vec3 l = to_local(world, eye);
    if (l.x > lo.x && l.x < hi.x && l.y > lo.y && l.y < hi.y && l.z > lo.z && l.z < hi.z)
      out.push_back(fmt::format("node {} \"{}\"", n, model->name));
  }
  if ((node.flags & game::node_branch_hidden) != 0) return;
  for (std::int32_t c = game::object_tree.first_child(n); c >= 0; c = game::object_tree.next_sibling(c))
    collect_around(c, world, eye, out);
}

} // namespace detail

// The models the last drawn frame drew, in the branch under `root` (a node of the root chain),
// whose box holds the eye: from a view inside or on a car, none of that car's.
inline std::vector<std::string> drawn_models_around_eye(std::int32_t root, game::Vec3 eye = camera_eye()) {
  std::vector<std::string> out;
  if (root >= 0 && root < game::object_tree.node_count())
    detail::collect_around(root, identity_matrix, eye, out);
  return out;
}

} // namespace tvl::test
