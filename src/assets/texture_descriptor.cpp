// Aspect codes, coordinate scales and level runs of texture descriptors.
#include "assets/texture_descriptor.hpp"

#include <stdexcept>

namespace tvl {

// Works out how a texture's size maps to an aspect code with coordinate scales, and where each of
// its detail levels lies in the texel data. The two parts share no state: the first depends on its
// arguments alone, the second on the descriptor's fields. Ratios come from integer division, so
// 130 x 64 still counts as 2:1, and a size that matches no case leaves the switch and reaches the
// throw.
TextureAspectInfo texture_aspect(std::uint16_t w, std::uint16_t h, std::uint8_t mode) {
  constexpr float full = 1.0f / 256, half = 1.0f / 128, quarter = 1.0f / 64, eighth = 1.0f / 32;
  if (w == h) return {3, full, full};
  if (w > h && h > 0) {
    switch (w / h) {
      case 2: return {2, full, half};
      case 4: return {1, full, quarter};
      case 8: return {0, full, eighth};
      default:
        if (mode == 2 && w == 640 && h == 480) return {3, full, full};
    }
  } else if (h > w && w > 0) {
    switch (h / w) {
      case 2: return {4, half, full};
      case 4: return {5, quarter, full};
      case 8: return {6, eighth, full};
      default: break;
    }
  }
  throw std::invalid_argument(
      "Incompatible width and height when attempting to determine texture aspect ratio");
}

std::vector<TextureLevelRun> TextureDescriptor::level_runs() const {
  std::vector<TextureLevelRun> runs;
  const int count = level_count();
  if (count <= 0) return runs;
  runs.reserve(std::size_t(count));
  // Bytes in one row of the largest level. Halving it along with the height gives each level's
  // size: 64 x 32 at two bytes per texel has a pitch of 128 and runs of 4096, 1024 and 256 bytes.
  const std::uint64_t pitch = std::uint64_t(width) * texture_bytes_per_texel(format);
  std::int64_t offset = texel_offset;
  for (int i = 0; i < count; ++i) {
    TextureLevelRun r;
    r.lod = int(large_lod) - i;
    // Shifting an int by 32 or more is undefined, and two byte-sized lods can describe up to 256
    // levels, so deeper levels become empty runs that leave the offset where it is.
    r.width = i < 32 ? int(width >> i) : 0;
    r.height = i < 32 ? int(height >> i) : 0;
    r.size = i < 32 ? std::uint64_t(height >> i) * (pitch >> i) : 0;
    r.offset = offset;
    offset += std::int64_t(r.size);
    runs.push_back(r);
  }
  return runs;
}

} // namespace tvl
