// GPU images: creation, uploads from pictures and decoded textures, layout transitions, views,
// samplers and descriptor records.
#include "render/gpu_image.hpp"
#include "render/frame_set_cache.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "assets/decoded_texture.hpp"
#include "render/gpu_buffer.hpp"
#include "render/png_image.hpp"
#include "render/vulkan_context.hpp"

namespace tvl {

namespace {

// Creates sampled 2D images, fills them from PNG pairs or decoded textures, and builds the
// barriers, copy regions and descriptor records around them. Both uploading constructors run the
// same course: texels go into a mapped staging buffer, the image is allocated, one command buffer
// moves it from undefined to transfer destination, copies and moves it to shader-read, then view,
// sampler and descriptor records follow. The stages are also public methods, so a caller can
// record the upload and barriers into its own command buffers, possibly across two queue families.
// They share format, extent, mip_levels and layout, which must be set before the steps that read
// them.
vk::ImageSubresourceRange all_levels(uint32_t mip_levels, uint32_t array_layers) {
  vk::ImageSubresourceRange range;
  range.aspectMask = vk::ImageAspectFlagBits::eColor;
  range.baseMipLevel = 0;
  range.levelCount = mip_levels;
  range.baseArrayLayer = 0;
  range.layerCount = array_layers;
  return range;
}

// One side of a barrier. As the source it names the work that must finish and the writes to make
// available; as the destination, the work that waits and the reads that must see them.
struct BarrierScope {
  vk::PipelineStageFlags2 stages;
  vk::AccessFlags2 access;
};

// One colour image barrier over every level and layer.
vk::ImageMemoryBarrier2 image_barrier(vk::Image image, uint32_t mip_levels, uint32_t array_layers,
                                      vk::ImageLayout old_layout, vk::ImageLayout new_layout,
                                      BarrierScope source, BarrierScope destination,
                                      uint32_t src_family = VK_QUEUE_FAMILY_IGNORED,
                                      uint32_t dst_family = VK_QUEUE_FAMILY_IGNORED) {
  vk::ImageMemoryBarrier2 barrier;
  barrier.srcStageMask = source.stages;
  barrier.srcAccessMask = source.access;
  barrier.dstStageMask = destination.stages;
  barrier.dstAccessMask = destination.access;
  barrier.oldLayout = old_layout;
  barrier.newLayout = new_layout;
  // With both families left at VK_QUEUE_FAMILY_IGNORED the barrier transfers no queue ownership;
  // two different families make it one half of a release and acquire pair.
  barrier.srcQueueFamilyIndex = src_family;
  barrier.dstQueueFamilyIndex = dst_family;
  barrier.image = image;
  barrier.subresourceRange = all_levels(mip_levels, array_layers);
  return barrier;
}

void pipeline_barrier(vk::CommandBuffer command_buffer, const vk::ImageMemoryBarrier2& barrier) {
  vk::DependencyInfo dependency;
  dependency.imageMemoryBarrierCount = 1;
  dependency.pImageMemoryBarriers = &barrier;
  command_buffer.pipelineBarrier2(dependency);
}

// Both ends count, so large_lod 7 with small_lod 3 gives 5 levels. If large_lod were the smaller,
// the unsigned result would wrap, which is why check_texture_levels compares the two before
// calling this.
uint32_t mip_level_count(const DecodedTexture& texture) {
  return static_cast<uint32_t>(texture.large_lod) - texture.small_lod + 1;
}

// Bytes per texel of the formats textures are uploaded in: the 16-bit packed formats a device may
// take directly, else 8-bit RGBA.
uint64_t texel_bytes(vk::Format format) {
  switch (format) {
    case vk::Format::eB5G5R5A1UnormPack16:
    case vk::Format::eR4G4B4A4UnormPack16:
    case vk::Format::eB4G4R4A4UnormPack16:
    case vk::Format::eB5G6R5UnormPack16:
    case vk::Format::eR5G6B5UnormPack16: return 2;
    default: return 4;
  }
}

// Texture levels come from our own loaders, but a damaged record must not make us copy from
// outside the texels or past a level's extent.
void check_texture_levels(const DecodedTexture& texture) {
  const uint64_t texel_size = texel_bytes(static_cast<vk::Format>(texture.vk_format));
  // The order of the tests matters: once the lods are known to be in order the count cannot wrap,
  // and once the count fits levels.size() the loop below can index without a further check.
  if (texture.large_lod < texture.small_lod || mip_level_count(texture) > texture.levels.size() ||
      texture.width == 0 || texture.height == 0)
    throw std::runtime_error("Texture level data out of range");
  for (uint32_t i = 0; i < mip_level_count(texture); ++i) {
    const TextureLevel& level = texture.levels[i];
    // Widened to 64 bits before multiplying, so a large width and height cannot wrap round to a
    // small byte count that would pass the range test.
    const uint64_t bytes = uint64_t{level.width} * level.height * texel_size;
    // Level i may be at most the base size halved i times, and never needs to be below 1. For a 64
    // x 4 texture, level 3 may be up to 8 x 1: 4 >> 3 is 0, which max raises to 1. A smaller level
    // passes, an empty one does not.
    if (level.width == 0 || level.height == 0 || level.width > std::max(1u, uint32_t{texture.width} >> i) ||
        level.height > std::max(1u, uint32_t{texture.height} >> i) ||
        uint64_t{level.byte_offset} + bytes > texture.texels.size())
      throw std::runtime_error("Texture level data out of range");
  }
}

// Whether every texel of every level has full alpha; false for a format whose alpha is not read here.
bool texels_opaque(const DecodedTexture& texture) {
  const auto format = static_cast<vk::Format>(texture.vk_format);
  // Zero stands for the 8-bit formats, whose alpha is a whole byte; the packed formats set the
  // bits that hold their alpha.
  std::uint16_t alpha_mask = 0;
  switch (format) {
    case vk::Format::eB5G6R5UnormPack16:
    case vk::Format::eR5G6B5UnormPack16: return true;
    case vk::Format::eB5G5R5A1UnormPack16: alpha_mask = 0x0001; break;
    case vk::Format::eR4G4B4A4UnormPack16:
    case vk::Format::eB4G4R4A4UnormPack16: alpha_mask = 0x000F; break;
    case vk::Format::eR8G8B8A8Unorm:
    case vk::Format::eB8G8R8A8Unorm: break;
    default: return false;
  }
  const std::uint8_t* texels = texture.texels.data();
  for (uint32_t i = 0; i < mip_level_count(texture); ++i) {
    const TextureLevel& level = texture.levels[i];
    const std::size_t count = std::size_t{level.width} * level.height;
    const std::uint8_t* at = texels + level.byte_offset;
    if (alpha_mask == 0) {
      // Alpha is the fourth byte in both the RGBA and the BGRA order, so one loop serves the two.
      for (std::size_t t = 0; t < count; ++t)
        if (at[t * 4 + 3] != 0xFF) return false;
    } else {
      for (std::size_t t = 0; t < count; ++t) {
        // Assembles the 16-bit texel low byte first. With a 4-bit alpha, bytes 1F F2 give 0xF21F,
        // whose low four bits are all set, so the texel is opaque; 1E F2 would end the scan with
        // false.
        const auto texel = std::uint16_t(at[t * 2] | (at[t * 2 + 1] << 8));
        if ((texel & alpha_mask) != alpha_mask) return false;
      }
    }
  }
  return true;
}

} // namespace

// Leaves the image empty for callers that run the stages themselves; until then the handles are
// null and the destructor has nothing to destroy.
GpuImage::GpuImage(VulkanContext& context) : context(&context) {}

// Does the whole upload before returning. The texels are not scanned for alpha on this path, so
// opaque keeps its default of false.
GpuImage::GpuImage(VulkanContext& context, SamplerCache& samplers, const PicturePair& pictures)
    : context(&context) {
  vk::SamplerCreateInfo description;
  samplers.fill_default_create_info(description);

  std::unique_ptr<ImageDecoder> level0;
  std::unique_ptr<ImageDecoder> level1;
  create_png_image(level0, pictures.level0);
  create_png_image(level1, pictures.level1);
  // The upload takes 4 bytes per pixel and level 1 must be level 0's half-size picture.
  for (const auto* picture : {level0.get(), level1.get()})
    if (picture->pixel_format != 1 || picture->row_bytes != uint64_t{picture->width} * 4)
      throw std::runtime_error("Picture is not 8-bit RGBA");
  // Halving rounds down and stops at 1, following Vulkan's mip chain: a 5 x 3 level 0 needs a 2 x
  // 1 level 1. Any other size would not match the extent of mip level 1 in the image.
  if (level1->width != std::max(1u, level0->width / 2) || level1->height != std::max(1u, level0->height / 2))
    throw std::runtime_error("Picture pair does not form two mip levels");

  // allocate, create_view and set_sampler all read these members, so they are filled in before the
  // first of those calls.
  mip_levels = 2;
  format = texture_image_format(context, vk::Format::eR8G8B8A8Unorm);
  extent = vk::Extent3D{level0->width, level0->height, 1};
  const vk::DeviceSize bytes0 = vk::DeviceSize{level0->width} * level0->height * 4;
  const vk::DeviceSize bytes1 = vk::DeviceSize{level1->width} * level1->height * 4;
  // One buffer holds both levels back to back. For 4 x 4 and 2 x 2 pictures, level 0 takes bytes 0
  // to 63, level 1 starts at 64 and the buffer is 80 bytes long; regions[1] uses the same offset.
  auto staging = std::make_unique<GpuBuffer>(context, bytes0 + bytes1, k_staging_usage, k_staging_memory,
                                             k_staging_allocation);
  auto* staged = static_cast<std::uint8_t*>(staging->mapped);
  copy_texels(staged, level0->pixels, bytes0, vk::Format::eR8G8B8A8Unorm, format);
  copy_texels(staged + bytes0, level1->pixels, bytes1, vk::Format::eR8G8B8A8Unorm, format);
  allocate();

  const vk::CommandBuffer command_buffer = begin_single_time_commands(context.command_pool, context.device);
  // The old contents are discarded by starting from the undefined layout, which is fine because
  // the two copies below overwrite both levels completely.
  record_image_transition(image, mip_levels, array_layers, command_buffer, vk::ImageLayout::eUndefined,
                          vk::ImageLayout::eTransferDstOptimal);
  std::array<vk::BufferImageCopy, 2> regions;
  make_image_copy_region(array_layers, regions[0], 0, level0->width, level0->height, 0);
  make_image_copy_region(array_layers, regions[1], bytes0, level1->width, level1->height, 1);
  command_buffer.copyBufferToImage(staging->buffer, image, vk::ImageLayout::eTransferDstOptimal, regions);
  record_image_transition(image, mip_levels, array_layers, command_buffer,
                          vk::ImageLayout::eTransferDstOptimal, vk::ImageLayout::eShaderReadOnlyOptimal);
  context.end_single_time_commands(command_buffer);
  // Records the layout the last barrier left the image in; refresh_descriptor_infos copies it, so
  // it has to be set before that call.
  layout = vk::ImageLayout::eShaderReadOnlyOptimal;

  description.addressModeU = vk::SamplerAddressMode::eClampToEdge;
  description.addressModeV = vk::SamplerAddressMode::eClampToEdge;
  description.addressModeW = vk::SamplerAddressMode::eRepeat;
  description.mipLodBias = 0.0f;
  description.anisotropyEnable = VK_FALSE;
  // The copy reads from this buffer, so it is released only after end_single_time_commands has
  // returned.
  staging.reset();
  create_view();
  set_sampler(samplers, description);
  refresh_descriptor_infos();
}

// Same course as the picture constructor, but the levels, format and sampler flags come from the
// texture, and opaque is worked out from its texels.
GpuImage::GpuImage(VulkanContext& context, SamplerCache& samplers, const DecodedTexture& texture)
    : context(&context) {
  vk::SamplerCreateInfo description;
  samplers.fill_default_create_info(description);
  apply_texture_flags_to_sampler(description, static_cast<uint32_t>(texture.sampler_flags));

  std::unique_ptr<GpuBuffer> staging;
  // Besides filling the buffer this creates the image and sets mip_levels, so it must come before
  // the first transition is recorded.
  stage_texels(staging, texture);
  const vk::CommandBuffer command_buffer = begin_single_time_commands(context.command_pool, context.device);
  record_image_transition(image, mip_levels, array_layers, command_buffer, vk::ImageLayout::eUndefined,
                          vk::ImageLayout::eTransferDstOptimal);
  record_upload(texture, command_buffer, *staging);
  record_image_transition(image, mip_levels, array_layers, command_buffer,
                          vk::ImageLayout::eTransferDstOptimal, vk::ImageLayout::eShaderReadOnlyOptimal);
  context.end_single_time_commands(command_buffer);
  layout = vk::ImageLayout::eShaderReadOnlyOptimal;
  staging.reset();
  create_view();
  set_sampler(samplers, description);
  refresh_descriptor_infos();
}

// The view goes before the image it refers to. Vulkan requires that no pending GPU work still uses
// either, and nothing here waits for that, so the owner must. note_descriptor_source_destroyed
// runs only if a view existed.
GpuImage::~GpuImage() {
  sampler.reset();
  if (view) {
    context->device.destroyImageView(view);
    note_descriptor_source_destroyed();
  }
  if (image) context->allocator->destroy_image(image, allocation);
}

// Sets only the description and creates nothing. array_layers keeps its value, and the format may
// differ from the texture's own when texture_image_format picks another channel order.
void GpuImage::describe_from_texture(const DecodedTexture& texture) {
  format = texture_image_format(*context, static_cast<vk::Format>(texture.vk_format));
  mip_levels = mip_level_count(texture);
  extent = vk::Extent3D{texture.width, texture.height, 1};
}

// Needs format, extent and mip_levels set. Exclusive sharing means one queue family owns the image
// at a time, so using it from a second family while keeping its contents takes the release and
// acquire barriers further down.
void GpuImage::allocate() {
  vk::ImageCreateInfo info;
  info.imageType = vk::ImageType::e2D;
  info.format = format;
  info.extent = extent;
  info.mipLevels = mip_levels;
  info.arrayLayers = array_layers;
  info.samples = vk::SampleCountFlagBits::e1;
  info.tiling = vk::ImageTiling::eOptimal;
  info.usage = vk::ImageUsageFlagBits::eTransferSrc | vk::ImageUsageFlagBits::eTransferDst |
               vk::ImageUsageFlagBits::eSampled;
  info.sharingMode = vk::SharingMode::eExclusive;
  info.initialLayout = vk::ImageLayout::eUndefined;
  allocate_image(*context->allocator, context->optional_features.memory_priority, info, image, allocation,
                 GpuMemoryUsage::auto_select, std::nullopt);
}

void GpuImage::create_image(const DecodedTexture& texture) {
  describe_from_texture(texture);
  // An existing image is kept although the description has just been overwritten, so a further
  // texture for the same object has to match the first in size, level count and format.
  if (!image) allocate();
}

void GpuImage::create_view() {
  // Calling again is harmless, but the first view stays even if the members have changed since.
  if (view) return;
  vk::ImageViewCreateInfo info;
  info.image = image;
  info.viewType = vk::ImageViewType::e2D;
  info.format = format;
  info.subresourceRange = all_levels(mip_levels, array_layers);
  view = context->device.createImageView(info);
}

void GpuImage::set_sampler(SamplerCache& samplers, vk::SamplerCreateInfo description) {
  // Overrides whatever the caller put there, so mip_levels must be final by now. Two levels give a
  // maxLod of 2.0, which leaves the last level, number 1, within reach.
  description.maxLod = static_cast<float>(mip_levels);
  SharedSampler shared;
  uint32_t slot = 0;
  samplers.get(shared, description, &slot);
  sampler = std::move(shared);
  sampler_slot = slot;
}

// The records are copies, not references: after a change of view, sampler or layout they are stale
// until this runs again. sampled_info carries no sampler, for bindings where the image and sampler
// are separate; a missing sampler gives a null handle in combined_info.
void GpuImage::refresh_descriptor_infos() {
  combined_info.sampler = sampler ? *sampler : vk::Sampler();
  combined_info.imageView = view;
  combined_info.imageLayout = layout;
  sampled_info.sampler = vk::Sampler();
  sampled_info.imageView = view;
  sampled_info.imageLayout = layout;
}

// Prepares everything that needs no command buffer. The buffer receives the texels at the same
// offsets they have in the texture, so each level's byte_offset serves unchanged as its buffer
// offset in mip_copy_regions.
void GpuImage::stage_texels(std::unique_ptr<GpuBuffer>& out_staging, const DecodedTexture& texture) {
  // Must come first: the opacity scan and the later copies rely on the level offsets and sizes it
  // verifies.
  check_texture_levels(texture);
  opaque = texels_opaque(texture);
  out_staging = std::make_unique<GpuBuffer>(*context, static_cast<vk::DeviceSize>(texture.texels.size()),
                                            k_staging_usage, k_staging_memory, k_staging_allocation);
  // Comes before the copy because it sets format, which decides whether copy_texels swaps red and
  // blue.
  create_image(texture);
  copy_texels(out_staging->mapped, texture.texels.data(), texture.texels.size(),
              static_cast<vk::Format>(texture.vk_format), format);
}

// Only records the copy. The image must already be in the transfer destination layout when it
// executes, and the staging buffer has to live until the GPU has finished with it.
void GpuImage::record_upload(const DecodedTexture& texture, vk::CommandBuffer command_buffer,
                             const GpuBuffer& staging) {
  std::vector<vk::BufferImageCopy> regions;
  mip_copy_regions(regions, texture);
  command_buffer.copyBufferToImage(staging.buffer, image, vk::ImageLayout::eTransferDstOptimal, regions);
}

void GpuImage::mip_copy_regions(std::vector<vk::BufferImageCopy>& out, const DecodedTexture& texture) const {
  check_texture_levels(texture);
  // Sized by the image's own level count, while the check above covers the texture's, so pass the
  // texture this image was described from.
  out.resize(mip_levels);
  for (uint32_t i = 0; i < mip_levels; ++i) {
    const TextureLevel& level = texture.levels[i];
    make_image_copy_region(array_layers, out[i], level.byte_offset, level.width, level.height, i);
  }
}

// Fills in a barrier for the caller to record. Like the other barrier methods it leaves the layout
// member alone, so the caller must update that and then refresh the descriptor records.
void GpuImage::barrier_to_transfer_dst(vk::ImageMemoryBarrier2& out) const {
  out = make_image_transition_barrier(image, mip_levels, array_layers, vk::ImageLayout::eUndefined,
                                      vk::ImageLayout::eTransferDstOptimal);
}

// With same_queue this single barrier is enough and the family arguments are ignored. Otherwise
// barrier_acquire_shader_read must follow on the destination family's queue, with the same two
// families and after the release has been submitted and waited for through a semaphore.
void GpuImage::barrier_to_shader_read(vk::ImageMemoryBarrier2& out, bool same_queue, uint32_t src_family,
                                      uint32_t dst_family) const {
  using Stage = vk::PipelineStageFlagBits2;
  using Access = vk::AccessFlagBits2;
  if (same_queue) {
    out = image_barrier(image, mip_levels, array_layers, vk::ImageLayout::eTransferDstOptimal,
                        vk::ImageLayout::eShaderReadOnlyOptimal, {Stage::eTransfer, Access::eTransferWrite},
                        {Stage::eFragmentShader, Access::eShaderSampledRead});
  } else {
    // The release half of a queue-family hand-over.
    out = image_barrier(image, mip_levels, array_layers, vk::ImageLayout::eTransferDstOptimal,
                        vk::ImageLayout::eShaderReadOnlyOptimal, {Stage::eTransfer, Access::eTransferWrite},
                        {Stage::eNone, Access::eNone}, src_family, dst_family);
  }
}

// The acquire half of the hand-over. For two different families Vulkan wants the same old and new
// layouts as in the release, hence transfer destination here too. For equal families there is no
// transfer, and the image is taken to be in the read-only layout already.
void GpuImage::barrier_acquire_shader_read(vk::ImageMemoryBarrier2& out, uint32_t src_family,
                                           uint32_t dst_family) const {
  using Stage = vk::PipelineStageFlagBits2;
  using Access = vk::AccessFlagBits2;
  const vk::ImageLayout old_layout = src_family == dst_family ? vk::ImageLayout::eShaderReadOnlyOptimal
                                                              : vk::ImageLayout::eTransferDstOptimal;
  out = image_barrier(image, mip_levels, array_layers, old_layout, vk::ImageLayout::eShaderReadOnlyOptimal,
                      {Stage::eNone, Access::eNone}, {Stage::eFragmentShader, Access::eShaderSampledRead},
                      src_family, dst_family);
}

// The new image is complete before it replaces the one in out; if construction throws, out still
// holds the old one.
void make_gpu_image_from_pictures(std::unique_ptr<GpuImage>& out, VulkanContext& context,
                                  SamplerCache& samplers, const PicturePair& pictures) {
  out = std::make_unique<GpuImage>(context, samplers, pictures);
}

void make_gpu_image_from_texture(std::unique_ptr<GpuImage>& out, VulkanContext& context,
                                 SamplerCache& samplers, const DecodedTexture& texture) {
  out = std::make_unique<GpuImage>(context, samplers, texture);
}

// Goes through the ordinary texture path, checks included. One white texel with alpha 0xFF also
// makes the image count as opaque.
void make_default_gpu_image(std::unique_ptr<GpuImage>& out, VulkanContext& context, SamplerCache& samplers) {
  DecodedTexture texture;
  texture.width = 1;
  texture.height = 1;
  texture.vk_format = static_cast<int32_t>(vk::Format::eR8G8B8A8Unorm);
  texture.levels[0].width = 1;
  texture.levels[0].height = 1;
  texture.texels = {0xFF, 0xFF, 0xFF, 0xFF};
  out = std::make_unique<GpuImage>(context, samplers, texture);
}

vk::Format texture_image_format(const VulkanContext& context, vk::Format texels) {
  // Only the RGBA order is mapped. Texels already in BGRA order keep their format, as do the
  // 16-bit ones, and copy_texels then copies them unchanged.
  return texels == vk::Format::eR8G8B8A8Unorm ? context.texture_color_format : texels;
}

// The size is in bytes, not texels, and the two ranges must not overlap: memcpy forbids it, and
// the swap below would read a red byte it had already overwritten.
void copy_texels(void* dst, const void* src, std::size_t bytes, vk::Format texels, vk::Format image_format) {
  const auto rgba_or_bgra = [](vk::Format f) {
    return f == vk::Format::eR8G8B8A8Unorm || f == vk::Format::eB8G8R8A8Unorm;
  };
  if (texels == image_format || !rgba_or_bgra(texels) || !rgba_or_bgra(image_format)) {
    std::memcpy(dst, src, bytes);
    return;
  }
  auto* out = static_cast<std::uint8_t*>(dst);
  const auto* in = static_cast<const std::uint8_t*>(src);
  std::size_t i = 0;
  for (; i + 4 <= bytes; i += 4) {
    // Swapping bytes 0 and 2 converts in either direction: 10 20 30 FF becomes 30 20 10 FF, and
    // doing it again restores the first order.
    out[i] = in[i + 2];
    out[i + 1] = in[i + 1];
    out[i + 2] = in[i];
    out[i + 3] = in[i + 3];
  }
  // Copies the 0 to 3 bytes left when the size is not a multiple of 4, so exactly the requested
  // number of bytes is written.
  std::memcpy(out + i, in + i, bytes - i);
}

void make_image_copy_region(uint32_t layer_count, vk::BufferImageCopy& out, vk::DeviceSize byte_offset,
                            uint32_t width, uint32_t height, uint32_t mip_level) {
  out = vk::BufferImageCopy{};
  out.bufferOffset = byte_offset;
  // Zero for row length and image height tells Vulkan that rows are tightly packed to the copied
  // extent, which is how both staging layouts store them.
  out.bufferRowLength = 0;
  out.bufferImageHeight = 0;
  out.imageSubresource.aspectMask = vk::ImageAspectFlagBits::eColor;
  out.imageSubresource.mipLevel = mip_level;
  out.imageSubresource.baseArrayLayer = 0;
  out.imageSubresource.layerCount = layer_count;
  out.imageOffset = vk::Offset3D{0, 0, 0};
  out.imageExtent = vk::Extent3D{width, height, 1};
}

vk::ImageMemoryBarrier2 make_image_transition_barrier(vk::Image image, uint32_t mip_levels,
                                                      uint32_t array_layers, vk::ImageLayout old_layout,
                                                      vk::ImageLayout new_layout) {
  using Stage = vk::PipelineStageFlagBits2;
  using Access = vk::AccessFlagBits2;
  // A new image's memory may have held an image or buffer that frames on this queue read. The
  // host's wait before that memory was freed already orders the transition after them; waiting for
  // all earlier work of the queue as well guards against memory reused before it (see
  // fresh_memory_stages).
  if (old_layout == vk::ImageLayout::eUndefined && (new_layout == vk::ImageLayout::eTransferDstOptimal ||
                                                    new_layout == vk::ImageLayout::eTransferSrcOptimal))
    return image_barrier(image, mip_levels, array_layers, old_layout, new_layout,
                         {fresh_memory_stages, Access::eNone}, {Stage::eTransfer, Access::eTransferWrite});
  // Makes the copy's writes visible to sampling in fragment shaders only; a read in another shader
  // stage is not covered by this barrier.
  if (old_layout == vk::ImageLayout::eTransferDstOptimal &&
      new_layout == vk::ImageLayout::eShaderReadOnlyOptimal)
    return image_barrier(image, mip_levels, array_layers, old_layout, new_layout,
                         {Stage::eTransfer, Access::eTransferWrite},
                         {Stage::eFragmentShader, Access::eShaderRead});
  throw std::invalid_argument("Unsupported image memory layout transition");
}

void record_image_transition(vk::Image image, uint32_t mip_levels, uint32_t array_layers,
                             vk::CommandBuffer command_buffer, vk::ImageLayout old_layout,
                             vk::ImageLayout new_layout) {
  pipeline_barrier(command_buffer,
                   make_image_transition_barrier(image, mip_levels, array_layers, old_layout, new_layout));
}

// Changes three fields and leaves the rest, such as the magnification filter, as passed in. Flags
// 0x42 have bits 1 and 6 set: linear minification, U clamped, V repeating.
void apply_texture_flags_to_sampler(vk::SamplerCreateInfo& description, uint32_t texture_flags) {
  description.minFilter =
      (texture_flags & k_texture_flag_linear) ? vk::Filter::eLinear : vk::Filter::eNearest;
  description.addressModeU = (texture_flags & k_texture_flag_clamp_u) ? vk::SamplerAddressMode::eClampToEdge
                                                                      : vk::SamplerAddressMode::eRepeat;
  description.addressModeV = (texture_flags & k_texture_flag_clamp_v) ? vk::SamplerAddressMode::eClampToEdge
                                                                      : vk::SamplerAddressMode::eRepeat;
}

} // namespace tvl
