// The texture index entries of objects.rom: 20-byte name entries and 80-byte texture records.
#pragma once

#include <cstdint>
#include <string>

#include "assets/texture_format.hpp"

namespace tvl {

struct TextureNameEntry {
  static constexpr std::size_t size = 20;
  std::string name;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

struct TextureFileRecord {
  static constexpr std::size_t size = 80;
  std::uint8_t small_lod = 0;
  std::uint8_t large_lod = 0;
  std::uint8_t format = 0;
  std::uint8_t byte3 = 0;
  std::int32_t texel_offset = 0;
  std::int32_t sampler_flags = 0;
  std::int32_t chroma_key = 0;
  PackedNccTable ncc{};
};

// Reads a NUL-terminated name of at most max characters; a damaged entry without a NUL is cut.
std::string read_fixed_name(const std::uint8_t* p, std::size_t max);

TextureNameEntry parse_texture_name_entry(const std::uint8_t* p);
TextureFileRecord parse_texture_file_record(const std::uint8_t* p);

} // namespace tvl
