// ObjectModel: one object's geometry as read from objects.rom, in up to four levels of detail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/asset_handle.hpp"

namespace tvl {

struct ModelVertex {
  float x = 0, y = 0, z = 0;
  float s = 0, t = 0;
  // Non-zero: the GPU conversion shares another vertex's GPU vertex.
  std::uint16_t link = 0;
  std::uint32_t colour = 0;
};

struct ModelTriangle {
  std::uint16_t v[3] = {};
  // Texture index within the group.
  std::uint16_t texture = 0;
};

struct ModelNormal {
  float x = 0, y = 0, z = 0;
};

struct ModelPart {
  // Always squared.
  float switch_distance = 0.0f;
  std::uint16_t flags = 0;
  std::uint8_t mode = 0;
  std::vector<ModelVertex> vertices;
  std::vector<ModelTriangle> triangles;
  std::vector<ModelNormal> normals;
};

struct ObjectModel {
  AssetHandle handle = no_asset;
  const std::string* directory = nullptr;
  std::string name;
  float radius = 0.0f;
  std::uint8_t mode = 0;
  // Set when a part is flagged for the newer game's track-ordered draw list.
  std::uint8_t needs_ordered_draw = 0;
  std::uint16_t handler_count = 0;
  std::int32_t first_handler = 0;
  float draw_distance = 0.0f;
  std::vector<ModelPart> parts;
};

// True when every part has at least three vertices (and for no parts): only such models convert.
bool all_parts_have_three_vertices(const std::vector<ModelPart>& parts);

} // namespace tvl
