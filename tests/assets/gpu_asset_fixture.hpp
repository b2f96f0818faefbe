// Shared fixture of the GPU residency tests: an asset folder, a window with a Vulkan context under
// the validation layer, the sampler cache, deletion queues and both managers, and read-back helpers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/settings_records.hpp"
#include "asset_test_fixture.hpp"
#include "assets/decoded_texture.hpp"
#include "assets/model_manager.hpp"
#include "assets/texture_manager.hpp"
#include "render/deletion_queue.hpp"
#include "render/gpu_image.hpp"
#include "render/sampler_cache.hpp"
#include "support/render_test_support.hpp"

namespace tvl::test {

class GpuAssetTest : public AssetFolderTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // The manager's queue for released resources when no swapchain manager exists.
  DeletionQueue& release_queue() { return deletion->release_queue(); }

  std::unique_ptr<GpuTestWindow> gpu;
  VulkanContext* context = nullptr;
  DisplaySettings display;
  std::unique_ptr<SamplerCache> samplers;
  std::unique_ptr<DeletionQueues> deletion;
  std::unique_ptr<TextureManager> textures;
  std::unique_ptr<ModelManager> models;
  std::uint64_t errors_before = 0;
};

// RGBA8 bytes of one mip level of an image in shader-read layout (left in that layout).
std::vector<std::uint8_t> read_image_level(VulkanContext& context, const GpuImage& image,
                                           std::uint32_t level);

// The bytes of level `level` of a decoded texture.
std::vector<std::uint8_t> level_texels(const DecodedTexture& texture, std::uint32_t level);

// A decoded single-level RGBA8 texture of the given handle and size, texel bytes from seed.
DecodedTexture make_rgba_texture(AssetHandle handle, std::uint16_t width, std::uint16_t height,
                                 std::uint8_t seed);

// Two textures: 8 x 8 intensity, and 16 x 8 RGB565 with two levels; linear filtering on the second.
RomGroup make_texture_group(std::uint8_t mode);

} // namespace tvl::test
