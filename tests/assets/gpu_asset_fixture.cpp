// GPU residency fixture: context, managers, image read-back and small texture groups.
#include "gpu_asset_fixture.hpp"

#include <algorithm>

#include "render/gpu_buffer.hpp"
#include "render/vulkan_context.hpp"

namespace tvl::test {

// Builds the GPU objects that residency tests share, and supplies image read-back and small
// made-up assets. SetUp creates each object after the ones it is built from, and TearDown destroys
// them in reverse. The validation error count is taken before the window exists and compared once
// it is gone, so errors during creation and destruction count too. read_image_level copies one mip
// level through a host-visible buffer into bytes a test can compare with level_texels.
void GpuAssetTest::SetUp() {
  AssetFolderTest::SetUp();
  errors_before = validation_error_count();
  gpu = std::make_unique<GpuTestWindow>(320, 240);
  context = gpu->context.get();
  samplers = std::make_unique<SamplerCache>(*context, display);
  deletion = std::make_unique<DeletionQueues>(nullptr);
  textures = std::make_unique<TextureManager>(*context, *samplers, *deletion);
  models = std::make_unique<ModelManager>(*context, *samplers, *deletion);
}

// The wait comes first because submitted work may still use buffers and images that the resets
// destroy. The managers go before the queues and samplers they were built with.
void GpuAssetTest::TearDown() {
  if (context) context->device.waitIdle();
  models.reset();
  textures.reset();
  deletion.reset();
  samplers.reset();
  AssetFolderTest::TearDown();
  if (context) {
    EXPECT_TRUE(context->validation_enabled) << "tests run with TARNVALE_VALIDATION=1";
  }
  context = nullptr;
  gpu.reset();
  EXPECT_EQ(validation_error_count(), errors_before) << "the validation layer reported errors";
}

std::vector<std::uint8_t> read_image_level(VulkanContext& context, const GpuImage& image,
                                           std::uint32_t level) {
  // Each level halves the size, rounded down, but not below 1: a 16 x 8 image at level 4 gives 1 x
  // max(1, 0), so 1 x 1.
  const std::uint32_t width = std::max(1u, image.extent.width >> level);
  const std::uint32_t height = std::max(1u, image.extent.height >> level);
  const vk::DeviceSize size = vk::DeviceSize{width} * height * 4;
  GpuBuffer host(context, size, vk::BufferUsageFlagBits::eTransferDst,
                 vk::MemoryPropertyFlagBits::eHostVisible | vk::MemoryPropertyFlagBits::eHostCoherent,
                 k_allocation_mapped | k_allocation_host_access_random);
  const auto barrier = [&](vk::ImageLayout from, vk::ImageLayout to, vk::PipelineStageFlags2 src,
                           vk::AccessFlags2 src_access, vk::PipelineStageFlags2 dst,
                           vk::AccessFlags2 dst_access) {
    vk::ImageMemoryBarrier2 b;
    b.srcStageMask = src;
    b.srcAccessMask = src_access;
    b.dstStageMask = dst;
    b.dstAccessMask = dst_access;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image.image;
    // All mip levels change layout together though only one is copied, so the whole image must be
    // in shader-read layout on entry.
    b.subresourceRange =
        vk::ImageSubresourceRange{vk::ImageAspectFlagBits::eColor, 0, image.mip_levels, 0, 1};
    return b;
  };
  using Stage = vk::PipelineStageFlagBits2;
  using Access = vk::AccessFlagBits2;
  run_once(context, [&](vk::CommandBuffer cb) {
    vk::ImageMemoryBarrier2 to_src =
        barrier(vk::ImageLayout::eShaderReadOnlyOptimal, vk::ImageLayout::eTransferSrcOptimal,
                Stage::eAllCommands, Access::eMemoryWrite, Stage::eTransfer, Access::eTransferRead);
    cb.pipelineBarrier2(vk::DependencyInfo{}.setImageMemoryBarriers(to_src));
    record_fresh_buffer_barrier(cb, host.buffer);
    vk::BufferImageCopy region;
    make_image_copy_region(1, region, 0, width, height, level);
    cb.copyImageToBuffer(image.image, vk::ImageLayout::eTransferSrcOptimal, host.buffer, region);
    // The copy only read the image, so there is no write to make available; the barrier still
    // holds the layout change back until the transfer is done.
    vk::ImageMemoryBarrier2 back =
        barrier(vk::ImageLayout::eTransferSrcOptimal, vk::ImageLayout::eShaderReadOnlyOptimal,
                Stage::eTransfer, Access::eNone, Stage::eAllCommands, Access::eShaderSampledRead);
    cb.pipelineBarrier2(vk::DependencyInfo{}.setImageMemoryBarriers(back));
  });
  // Coherent memory needs no invalidate before the host reads it, but the copy must be complete by
  // the time run_once returns.
  const auto* bytes = static_cast<const std::uint8_t*>(host.mapped);
  return {bytes, bytes + size};
}

std::vector<std::uint8_t> level_texels(const DecodedTexture& texture, std::uint32_t level) {
  const TextureLevel& l = texture.levels[level];
  const auto begin = texture.texels.begin() + l.byte_offset;
  return {begin, begin + std::ptrdiff_t(l.width) * l.height * 4};
}

DecodedTexture make_rgba_texture(AssetHandle handle, std::uint16_t width, std::uint16_t height,
                                 std::uint8_t seed) {
  DecodedTexture t;
  t.handle = handle;
  t.width = width;
  t.height = height;
  t.vk_format = decoded_texel_vk_format;
  t.bytes_per_texel = 4;
  t.levels[0] = {0, 0, width, height};
  t.texels.resize(std::size_t(width) * height * 4);
  // Bytes wrap at 256: with seed 0, byte 36 is 252 and byte 37 is 259 - 256 = 3.
  for (std::size_t i = 0; i < t.texels.size(); ++i) t.texels[i] = std::uint8_t(seed + i * 7);
  return t;
}

RomGroup make_texture_group(std::uint8_t mode) {
  RomGroup g;
  g.mode = mode;
  RomTexture a;
  a.name = "GREY";
  a.format = 3;
  for (int i = 0; i < 64; ++i) a.texels.push_back(std::uint8_t(i * 3));
  RomTexture b;
  b.name = "COLOUR";
  b.width = 16;
  b.height = 8;
  b.large_lod = 1;
  b.format = 10;
  b.sampler_flags = 2;
  // Both levels lie back to back at two bytes a texel: 16 x 8 and 8 x 4 make 160 texels, 320
  // bytes.
  for (int i = 0; i < (16 * 8 + 8 * 4) * 2; ++i) b.texels.push_back(std::uint8_t(i * 37 + 11));
  g.textures = {a, b};
  g.objects.push_back(make_triangle_object("TRI", 1));
  return g;
}

} // namespace tvl::test
