// Writers of small objects.rom and textures.rom files in either game's layout, for tests and
// benchmarks.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "assets/object_file_record.hpp"
#include "assets/texture_format.hpp"

namespace tvl::test {

struct NccEntry {
  int red = 0, green = 0, blue = 0;
};

PackedNccTable pack_ncc_table(const std::uint8_t (&y)[16], const NccEntry (&i)[4], const NccEntry (&q)[4]);

struct RomTexture {
  std::string name;
  std::uint16_t width = 8;
  std::uint16_t height = 8;
  std::uint8_t small_lod = 0;
  std::uint8_t large_lod = 0;
  std::uint8_t format = 3;
  std::uint8_t byte3 = 0;
  std::int32_t sampler_flags = 0;
  std::int32_t chroma_key = 0;
  PackedNccTable ncc{};
  // File bytes of every level, largest first; placed in textures.rom by the writer.
  std::vector<std::uint8_t> texels;
  // Bytes of padding written before this texture's texels.
  std::size_t gap_before = 0;
  // Filled by the writer: where the texels start in textures.rom.
  std::int32_t offset = 0;
};

struct RomVertex {
  float x = 0, y = 0, z = 0, s = 0, t = 0;
  std::uint16_t link = 0;
  // Mode 1 stores shade, mode 2 colour.
  std::uint8_t shade = 0;
  std::uint32_t colour = 0;
};

struct RomTriangle {
  std::uint16_t v0 = 0, v1 = 1, v2 = 2;
  std::uint16_t texture = 0;
};

struct RomPart {
  float switch_distance = 0;
  std::uint16_t flags = 0;
  std::vector<RomVertex> vertices;
  std::vector<RomTriangle> triangles;
  // Mode 1: one normal per entry; mode 2: written only when with_normals (one per vertex).
  std::vector<std::array<float, 3>> normals;
  bool with_normals = false;
};

struct RomObject {
  std::string name;
  float radius = 1.0f;
  std::uint16_t handler_count = 0;
  std::int16_t first_handler = 0;
  float draw_distance = 0;
  std::vector<RomPart> parts;
};

struct RomGroup {
  // 1: the older game's layout (first byte not zero), 2: the newer game's.
  std::uint8_t mode = 1;
  std::vector<RomObject> objects;
  std::vector<RomTexture> textures;
  std::vector<ObjectHandlerRecord> handlers;
};

// Fills every texture's offset and returns textures.rom.
std::vector<std::uint8_t> build_textures_rom(RomGroup& group);
// Returns objects.rom; call build_textures_rom first so the records carry the texel offsets.
std::vector<std::uint8_t> build_objects_rom(const RomGroup& group);

// Where the records of a built objects.rom lie.
std::size_t object_record_offset(int index);
std::size_t texture_record_offset(const RomGroup& group, int index);

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

// Writes both files of the group below root / "unknown" / directory (where the asset store looks
// when no variant is installed) and returns that folder.
std::filesystem::path write_group(const std::filesystem::path& root, std::string_view directory,
                                  RomGroup& group);

// Opaque RGB565 texels of one colour (565 expands full channels to exactly 255).
RomTexture solid_rom_texture(std::string name, std::uint16_t width, std::uint16_t height,
                             std::uint16_t rgb565);

// A simple three-vertex one-part object.
RomObject make_triangle_object(std::string name, std::uint16_t texture = 0);

} // namespace tvl::test
