// The records of objects.rom: header, object records with their level-of-detail parts, object
// name entries and handler records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tvl {

struct ObjectsRomHeader {
  static constexpr std::size_t size = 104;
  std::uint8_t layout_flag = 0;
  std::int32_t handler_table_offset = 0;
  std::int32_t handler_count = 0;
  std::int32_t object_name_table_offset = 0;
  std::int32_t texture_name_table_offset = 0;
  std::int32_t object_count = 0;
  std::int32_t texture_count = 0;
};

struct ObjectNameEntry {
  static constexpr std::size_t size = 24;
  std::string name;
  float radius = 0.0f;
  std::uint16_t handler_count = 0;
  std::int16_t first_handler = 0;
};

// One level of detail of an object.
struct ObjectPartRecord {
  static constexpr std::size_t size = 32;
  float switch_distance = 0.0f;
  std::uint16_t flags = 0;
  std::int32_t vertex_count = 0;
  std::int32_t vertex_offset = 0;
  std::int32_t triangle_count = 0;
  std::int32_t triangle_offset = 0;
  std::int32_t normal_count = 0;
  std::int32_t normal_offset = 0;
};

struct ObjectFileRecord {
  static constexpr std::size_t size = 140;
  static constexpr int max_parts = 4;
  float draw_distance = 0.0f;
  std::int32_t part_count = 0;
  ObjectPartRecord parts[max_parts];
};

// Stored unchanged; the parameters belong to the handler that the number selects.
struct ObjectHandlerRecord {
  static constexpr std::size_t size = 16;
  std::uint16_t a = 0;
  std::uint16_t b = 0;
  std::uint16_t c = 0;
  std::int16_t handler = -1;
  std::uint32_t d = 0;
  std::uint32_t e = 0;
};

ObjectsRomHeader parse_objects_rom_header(const std::uint8_t* p);
ObjectNameEntry parse_object_name_entry(const std::uint8_t* p);
ObjectPartRecord parse_object_part_record(const std::uint8_t* p);
// The part count is taken as stored; the loader range-tests it.
ObjectFileRecord parse_object_file_record(const std::uint8_t* p);
ObjectHandlerRecord parse_object_handler_record(const std::uint8_t* p);

} // namespace tvl
