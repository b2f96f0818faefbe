// DecodedTexture: one texture's metadata and, while loaded, its RGBA8 texels of every level.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/asset_handle.hpp"
#include "assets/texture_descriptor.hpp"

namespace tvl {

struct TextureLevel {
  std::uint32_t byte_offset = 0;
  std::int32_t lod = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

// VK_FORMAT_R8G8B8A8_UNORM.
inline constexpr std::int32_t decoded_texel_vk_format = 37;

struct DecodedTexture {
  AssetHandle handle = no_asset;
  const std::string* directory = nullptr;
  std::string name;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t small_lod = 0;
  std::uint8_t large_lod = 0;
  std::uint8_t mode = 0;
  std::uint8_t format = 255;
  std::uint8_t aspect = 255;
  std::uint8_t byte3 = 0;
  std::uint8_t bytes_per_texel = 0;
  std::int32_t sampler_flags = 0;
  std::int32_t chroma_key = 0;
  PackedNccTable ncc{};
  float s_scale = 0.0f;
  float t_scale = 0.0f;
  std::int32_t vk_format = 0;
  std::array<TextureLevel, max_texture_levels> levels{};
  std::vector<std::uint8_t> texels;

  DecodedTexture() = default;
  // Metadata of the descriptor, no texels, level entries 0.
  DecodedTexture(const TextureDescriptor& d, const std::string* owner_directory);
};

// The texture reference at the head of a bitmap font.
struct TextureRef {
  AssetHandle handle = 0;
  float width = 0.0f;
  float height = 0.0f;
  float s_scale = 0.0f;
  float t_scale = 0.0f;

  TextureRef() = default;
  TextureRef(AssetHandle h, const DecodedTexture& t);
  void reset();
};

} // namespace tvl
