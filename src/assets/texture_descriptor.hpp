// TextureDescriptor: one texture's size, levels, format and coordinate scales, and its level runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/asset_handle.hpp"
#include "assets/texture_format.hpp"

namespace tvl {

// Shape of a texture: 0 to 2 wider than high (8:1, 4:1, 2:1), 3 square, 4 to 6 higher than wide.
enum class TextureAspect : std::uint8_t {
  wide_8x1 = 0,
  wide_4x1 = 1,
  wide_2x1 = 2,
  square = 3,
  tall_1x2 = 4,
  tall_1x4 = 5,
  tall_1x8 = 6,
};

// A texture never has more levels than the decoded level table holds.
inline constexpr int max_texture_levels = 7;

struct TextureAspectInfo {
  std::uint8_t aspect = 255;
  float s_scale = 0.0f;
  float t_scale = 0.0f;
};

// Throws std::invalid_argument "Incompatible width and height when attempting to determine
// texture aspect ratio" for sizes that fit no aspect (640 x 480 is accepted in mode 2 only).
TextureAspectInfo texture_aspect(std::uint16_t width, std::uint16_t height, std::uint8_t mode);

// One level of detail as stored in textures.rom.
struct TextureLevelRun {
  std::int32_t lod = 0;
  std::int64_t offset = 0;
  std::uint64_t size = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

struct TextureDescriptor {
  AssetHandle handle = no_asset;
  std::string name;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t small_lod = 0;
  std::uint8_t large_lod = 0;
  std::uint8_t format = 255;
  std::uint8_t byte3 = 0;
  std::int32_t texel_offset = 0;
  std::int32_t sampler_flags = 0;
  std::int32_t chroma_key = 0;
  PackedNccTable ncc{};
  std::uint8_t mode = 0;
  std::uint8_t aspect = 255;
  float s_scale = 0.0f;
  float t_scale = 0.0f;

  // large - small + 1; zero or negative for a record that describes no levels.
  int level_count() const { return int(large_lod) - int(small_lod) + 1; }

  // Largest level first; empty when the record describes no levels.
  std::vector<TextureLevelRun> level_runs() const;
};

} // namespace tvl
