// Parsing of objects.rom's texture name entries and texture records.
#include "assets/texture_file_record.hpp"

#include <algorithm>
#include <cstring>

#include "assets/little_endian.hpp"

namespace tvl {

// Turns raw index bytes into name entries and texture records by reading fields at fixed offsets.
// No length is passed in, so the caller must supply a whole entry: 20 bytes for a name, 80 for a
// record.
std::string read_fixed_name(const std::uint8_t* p, std::size_t max) {
  const auto* c = reinterpret_cast<const char*>(p);
  return std::string(c, strnlen(c, max));
}

TextureNameEntry parse_texture_name_entry(const std::uint8_t* p) {
  return {read_fixed_name(p, 15), le::u16(p + 16), le::u16(p + 18)};
}

TextureFileRecord parse_texture_file_record(const std::uint8_t* p) {
  TextureFileRecord r;
  r.small_lod = p[0];
  r.large_lod = p[1];
  r.format = p[2];
  r.byte3 = p[3];
  r.texel_offset = le::i32(p + 8);
  r.sampler_flags = le::i32(p + 16);
  r.chroma_key = le::i32(p + 24);
  // The packed colour table fills the record's tail: 32 + 48 = 80 bytes. It stays packed here.
  std::copy_n(p + 32, r.ncc.size(), r.ncc.begin());
  return r;
}

} // namespace tvl
