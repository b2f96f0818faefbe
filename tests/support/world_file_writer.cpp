// Writer of small worlds.rom files.
#include "support/world_file_writer.hpp"

#include "game/world_data.hpp"
#include "support/asset_rom_writer.hpp"

#include <cstring>
#include <fstream>

namespace tvl::test {

// Builds worlds files in memory and writes them, or a matching model group, below a root folder.
// The layout is a 4-byte entry count, the directory entries, then the object records, and the two
// offset functions are the one place that defines it. The builder sizes its buffer and places each
// piece through them, so a test can use the same functions to find and alter bytes before writing.
std::size_t world_entry_offset(std::size_t entry) { return 4 + entry * sizeof(game::WorldDirEntry); }

std::size_t world_record_offset(std::size_t entry_count, std::size_t record) {
  return world_entry_offset(entry_count) + record * sizeof(game::WorldObjectRecord);
}

std::vector<std::uint8_t> build_worlds_rom(const std::vector<WorldRecordSpec>& records,
                                           const std::vector<std::string>& directory) {
  // The offset one past the last record is the size of the whole file.
  std::vector<std::uint8_t> bytes(world_record_offset(directory.size(), records.size()));
  const auto count = static_cast<std::int32_t>(directory.size());
  std::memcpy(bytes.data(), &count, 4);
  // Counted from the start of the file and the same for every entry, so all directory names share
  // one set of records.
  const auto first_record = static_cast<std::uint32_t>(world_record_offset(directory.size(), 0));
  for (std::size_t i = 0; i < directory.size(); ++i) {
    game::WorldDirEntry entry;
    entry.offset = first_record;
    // A longer name is cut to the field, and one that fills it leaves no room for a terminator.
    std::memcpy(entry.name.data(), directory[i].data(), std::min(directory[i].size(), entry.name.size()));
    std::memcpy(bytes.data() + world_entry_offset(i), &entry, sizeof entry);
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    const WorldRecordSpec& spec = records[i];
    game::WorldObjectRecord r;
    std::memcpy(r.name.data(), spec.name.data(), std::min(spec.name.size(), r.name.size()));
    r.orientation = spec.orientation;
    r.position = spec.position;
    r.world_flags = spec.flags;
    r.next_sibling = spec.next_sibling;
    r.first_child = spec.first_child;
    std::memcpy(bytes.data() + world_record_offset(directory.size(), i), &r, sizeof r);
  }
  return bytes;
}

void write_model_group(const std::filesystem::path& root, std::string_view folder,
                       const std::vector<std::string>& names, std::uint8_t mode) {
  RomGroup group;
  group.mode = mode;
  for (const std::string& name : names) group.objects.push_back(make_triangle_object(name));
  RomTexture texture;
  texture.name = "WORLDTEX";
  texture.width = 2;
  texture.height = 2;
  // One value for each of the 2 x 2 texels.
  texture.texels = {10, 20, 30, 40};
  group.textures.push_back(texture);
  write_group(root, folder, group);
}

void write_worlds_rom(const std::filesystem::path& root, std::string_view folder,
                      const std::vector<std::uint8_t>& bytes) {
  const std::filesystem::path dir = root / "unknown" / folder;
  // An output stream does not create missing folders, so they must exist before the file is
  // opened.
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "worlds.rom", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace tvl::test
