// Writer of small worlds.rom files: a directory and one array of object records.
#pragma once

#include "game/vec3.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tvl::test {

struct WorldRecordSpec {
  std::string name;
  game::Vec3 position{};
  game::Matrix3 orientation = game::identity_matrix3;
  std::uint32_t flags = 0;
  std::int16_t next_sibling = -1;
  std::int16_t first_child = -1;
};

// The directory names in order; every entry points at the records, which follow the directory.
std::vector<std::uint8_t> build_worlds_rom(const std::vector<WorldRecordSpec>& records,
                                           const std::vector<std::string>& directory = {"TEMP"});
// Where the directory entry's offset and name lie, and where record i starts.
std::size_t world_entry_offset(std::size_t entry);
std::size_t world_record_offset(std::size_t entry_count, std::size_t record);

// Writes an asset group (objects.rom and textures.rom, layout 1 or 2) of one-triangle models with
// these names below root / "unknown" / folder, for worlds that place them.
void write_model_group(const std::filesystem::path& root, std::string_view folder,
                       const std::vector<std::string>& names, std::uint8_t mode);

// Writes the file as root / "unknown" / folder / "worlds.rom" (no variant installed).
void write_worlds_rom(const std::filesystem::path& root, std::string_view folder,
                      const std::vector<std::uint8_t>& bytes);

} // namespace tvl::test
