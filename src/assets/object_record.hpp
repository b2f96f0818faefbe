// ObjectRecord: one object's entry in a loaded asset group's index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/asset_handle.hpp"
#include "assets/object_file_record.hpp"

namespace tvl {

struct ObjectRecord {
  AssetHandle handle = no_asset;
  std::string name;
  float radius = 0.0f;
  std::uint16_t handler_count = 0;
  std::int32_t first_handler = 0;
  float draw_distance = 0.0f;
  std::vector<ObjectPartRecord> parts;
};

} // namespace tvl
