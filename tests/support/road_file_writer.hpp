// Writes roaddat.rom and dpath.rom files for tests, field by field, and builds the small road
// blocks the road tests drive on: a level square and a banked stretch between two sections.
#pragma once

#include "game/drone_paths.hpp"
#include "game/road_data.hpp"
// write_file: the shared asset-file writer's.
#include "support/asset_rom_writer.hpp"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

namespace tvl::test {

using RoadBytes = std::vector<std::uint8_t>;

template <typename T>
void put_le(RoadBytes& out, T v) {
  std::uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  out.insert(out.end(), b, b + sizeof(T));
}

inline void put_vec3(RoadBytes& out, game::Vec3 v) {
  put_le(out, v.x);
  put_le(out, v.y);
  put_le(out, v.z);
}

// One block: the header's counts come from the arrays, the block size is the header and arrays
// plus padding bytes (zero) unless block_size is given.
inline RoadBytes road_block_bytes(const RoadBlock& b, std::size_t padding = 0, std::int64_t block_size = -1) {
  RoadBytes out;
  const std::int64_t used = 64 + 36 * std::int64_t(b.grid.size()) + 28 * std::int64_t(b.polygons.size()) +
                            12 * std::int64_t(b.vertices.size()) + 164 * std::int64_t(b.sections.size()) +
                            2 * std::int64_t(b.cell_words.size()) + 2 * std::int64_t(b.vertex_words.size());
  put_le(out, std::int32_t(block_size >= 0 ? block_size : used + std::int64_t(padding)));
  put_le(out, std::int32_t(b.grid.size()));
  put_le(out, std::int32_t(b.polygons.size()));
  put_le(out, std::int32_t(b.vertices.size()));
  put_le(out, std::int32_t(b.sections.size()));
  put_le(out, std::int32_t(b.cell_words.size()));
  put_le(out, std::int32_t(b.vertex_words.size()));
  out.insert(out.end(), b.header.name.begin(), b.header.name.end());
  put_le(out, b.header.first_section);
  put_le(out, b.header.last_section);
  put_le(out, b.header.wrap_section);
  for (const RoadGridNode& n : b.grid) {
    for (const std::int32_t v : {n.parent, n.y_low, n.y_high, n.x_low, n.x_high}) put_le(out, v);
    for (const std::int32_t c : n.child) put_le(out, c);
  }
  for (const RoadPolygon& p : b.polygons) {
    put_le(out, p.surface);
    put_le(out, p.attribute3);
    put_le(out, p.attribute4);
    for (const std::int16_t c : p.frame) put_le(out, c);
    put_le(out, p.outline);
  }
  for (const RoadVertex& v : b.vertices) {
    put_le(out, v.x);
    put_le(out, v.y);
    put_le(out, v.z);
  }
  for (const RoadSection& s : b.sections) {
    put_vec3(out, s.position);
    for (const float f : s.basis) put_le(out, f);
    put_vec3(out, s.lateral_axis);
    put_vec3(out, s.left_axis);
    put_vec3(out, s.right_axis);
    for (const float f : {s.width, s.length, s.shear, s.length_slope, s.left_half_width, s.left_width_change,
                          s.right_half_width, s.right_width_change, s.left_crown, s.right_crown})
      put_le(out, f);
    out.insert(out.end(), s.race_head.begin(), s.race_head.end());
    put_le(out, s.road_x);
    put_le(out, s.road_y);
    out.insert(out.end(), s.race_tail.begin(), s.race_tail.end());
  }
  for (const std::uint16_t w : b.cell_words) put_le(out, w);
  for (const std::uint16_t w : b.vertex_words) put_le(out, w);
  out.resize(out.size() + padding, 0);
  return out;
}

inline void set_block_name(RoadBlock& b, std::string_view name) {
  b.header.name.fill('\0');
  std::memcpy(b.header.name.data(), name.data(), std::min(name.size(), b.header.name.size()));
}

// A root node over x and y in [-half, half - 1] whose four quadrants are leaves sharing the one
// polygon list at cell word 1 (word 0 is unused: a leaf's -k needs k above 0).
inline void add_root_with_shared_list(RoadBlock& b, std::int32_t half, std::vector<std::uint16_t> polygons) {
  b.grid.push_back({-1, -half, half - 1, -half, half - 1, {-1, -1, -1, -1}});
  b.cell_words = {0, std::uint16_t(polygons.size())};
  b.cell_words.insert(b.cell_words.end(), polygons.begin(), polygons.end());
}

// A rectangle outline from the origin vertex: (0, 0), (0, wv), (wu, wv), (wu, 0) in (u, v), which
// is clockwise; appended to the vertex words, returning its index there.
inline std::int32_t add_rect_outline(RoadBlock& b, RoadVertex origin, std::int32_t wu, std::int32_t wv) {
  const auto first = std::uint16_t(b.vertices.size());
  b.vertices.push_back(origin);
  b.vertices.push_back({0, wv, 0});
  b.vertices.push_back({wu, wv, 0});
  b.vertices.push_back({wu, 0, 0});
  const auto at = std::int32_t(b.vertex_words.size());
  b.vertex_words.insert(b.vertex_words.end(), {4, first, std::uint16_t(first + 1), std::uint16_t(first + 2),
                                               std::uint16_t(first + 3)});
  return at;
}

inline RoadPolygon level_polygon(std::uint16_t surface, std::int32_t outline) {
  RoadPolygon p;
  p.surface = surface;
  p.frame = {16384, 0, 0, 0, 16384, 0, 0, 0, 16384};
  p.outline = outline;
  return p;
}

// A level square road of side 200 world units centred on the origin at world height z (z down),
// one polygon of surface word `surface` with attributes 7 and -3, under one root with four leaves.
inline RoadBlock flat_road_block(float z = 0.0f, std::uint16_t surface = 0x0342) {
  RoadBlock b;
  set_block_name(b, "FLAT");
  const auto rz = std::int32_t(z * 40.0f);
  add_root_with_shared_list(b, 4000, {0});
  RoadPolygon p = level_polygon(surface, add_rect_outline(b, {-4000, -4000, rz}, 8000, 8000));
  p.attribute3 = 7;
  p.attribute4 = -3;
  b.polygons.push_back(p);
  return b;
}

// A stretch banked about the x axis: sections at x = 0 and x = 50 world units, lateral axis
// (0, 0.8, -0.6), width 20 (half-widths -10 left, 10 right), so the surface point at lateral
// position a above x is (x, 0.8 a, -0.6 a) and the depth axis is (0, 0.6, 0.8). One banked polygon
// (surface word 0x1223) whose fixed frame follows the same plane.
inline RoadBlock banked_road_block() {
  RoadBlock b;
  set_block_name(b, "BANK");
  add_root_with_shared_list(b, 4000, {0});
  for (const float x : {0.0f, 50.0f}) {
    RoadSection s;
    s.position = {x, 0.0f, 0.0f};
    s.basis = game::identity_matrix3;
    s.lateral_axis = {0.0f, 0.8f, -0.6f};
    s.left_axis = {1.0f, 0.0f, 0.0f};
    s.right_axis = {1.0f, 0.0f, 0.0f};
    s.width = 20.0f;
    s.length = 50.0f;
    s.left_half_width = -10.0f;
    s.right_half_width = 10.0f;
    s.road_x = std::int32_t(x * 40.0f);
    b.sections.push_back(s);
  }
  b.header.first_section = 0;
  b.header.last_section = 1;
  b.header.wrap_section = 0;
  // Origin at lateral -10 of the first section: (0, -8, 6) world.
  const std::int32_t outline = add_rect_outline(b, {0, -320, 240}, 2000, 800);
  b.vertex_words.push_back(0); // the section the surface starts at
  RoadPolygon p;
  p.surface = 0x1223;
  p.frame = {16384, 0, 0, 0, 13107, 9830, 0, -9830, 13107};
  p.outline = outline;
  b.polygons.push_back(p);
  return b;
}

// A level road over x and y in [-half, half - 1] road units at road height z: a quad tree of the
// given depth whose every leaf quadrant holds one rectangle polygon of the surface word covering
// it exactly.
inline RoadBlock grid_road_block(std::int32_t half, int depth, std::int32_t z = 0,
                                 std::uint16_t surface = 0x0022) {
  RoadBlock b;
  set_block_name(b, "GRID");
  b.cell_words = {0};
  const auto build = [&](auto& self, std::int32_t node, int level) -> void {
    const RoadGridNode bounds = b.grid[std::size_t(node)];
    const std::int32_t ymid = (bounds.y_low + bounds.y_high) >> 1;
    const std::int32_t xmid = (bounds.x_low + bounds.x_high) >> 1;
    for (int q = 0; q < 4; ++q) {
      const bool high_y = (q & 1) != 0, low_x = (q & 2) != 0;
      const std::int32_t y0 = high_y ? ymid : bounds.y_low, y1 = high_y ? bounds.y_high : ymid - 1;
      const std::int32_t x0 = low_x ? bounds.x_low : xmid, x1 = low_x ? xmid - 1 : bounds.x_high;
      if (level == 0) {
        b.polygons.push_back(level_polygon(surface, add_rect_outline(b, {x0, y0, z}, x1 - x0, y1 - y0)));
        b.grid[std::size_t(node)].child[std::size_t(q)] = -std::int32_t(b.cell_words.size());
        b.cell_words.push_back(1);
        b.cell_words.push_back(std::uint16_t(b.polygons.size() - 1));
      } else {
        const auto child = std::int32_t(b.grid.size());
        b.grid.push_back({node, y0, y1, x0, x1, {0, 0, 0, 0}});
        b.grid[std::size_t(node)].child[std::size_t(q)] = child;
        self(self, child, level - 1);
      }
    }
  };
  b.grid.push_back({-1, -half, half - 1, -half, half - 1, {0, 0, 0, 0}});
  build(build, 0, depth - 1);
  return b;
}

// A dpath.rom: the table's headers and nodes written field by field.
inline RoadBytes drone_path_bytes(const game::DronePathTable& t) {
  RoadBytes out;
  out.reserve(game::drone_path_file_size);
  for (const game::DronePath& p : t) {
    const game::DronePathHeader& h = p.header;
    put_le(out, h.node_count);
    put_le(out, h.present);
    put_le(out, h.rating);
    put_le(out, h.unused0);
    put_le(out, h.loop_start);
    put_le(out, h.last_node);
    put_le(out, h.start_offset);
    out.insert(out.end(), h.unused1.begin(), h.unused1.end());
    for (const game::DronePathNode& n : p.nodes) {
      put_vec3(out, n.position);
      put_le(out, n.target_speed);
      put_le(out, n.steering_mode);
      put_le(out, n.branch);
      put_le(out, n.link);
    }
  }
  return out;
}

} // namespace tvl::test
