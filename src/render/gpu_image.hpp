// GpuImage: a sampled 2D colour image in device memory with its view, shared sampler and the
// descriptor records that shaders bind; built from embedded pictures or decoded game textures.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "render/gpu_allocator.hpp"
#include "render/sampler_cache.hpp"

namespace tvl {

class GpuBuffer;
class VulkanContext;
struct DecodedTexture;

// Two PNG pictures that become mip levels 0 and 1.
struct PicturePair {
  std::span<const uint8_t> level0;
  std::span<const uint8_t> level1;
};

class GpuImage {
public:
  explicit GpuImage(VulkanContext& context);
  GpuImage(VulkanContext& context, SamplerCache& samplers, const PicturePair& pictures);
  GpuImage(VulkanContext& context, SamplerCache& samplers, const DecodedTexture& texture);
  ~GpuImage();
  GpuImage(const GpuImage&) = delete;
  GpuImage& operator=(const GpuImage&) = delete;

  void describe_from_texture(const DecodedTexture& texture);
  void create_image(const DecodedTexture& texture);
  void create_view();
  void set_sampler(SamplerCache& samplers, vk::SamplerCreateInfo description);
  void refresh_descriptor_infos();
  void stage_texels(std::unique_ptr<GpuBuffer>& out_staging, const DecodedTexture& texture);
  void record_upload(const DecodedTexture& texture, vk::CommandBuffer command_buffer,
                     const GpuBuffer& staging);
  void mip_copy_regions(std::vector<vk::BufferImageCopy>& out, const DecodedTexture& texture) const;
  void barrier_to_transfer_dst(vk::ImageMemoryBarrier2& out) const;
  void barrier_to_shader_read(vk::ImageMemoryBarrier2& out, bool same_queue, uint32_t src_family,
                              uint32_t dst_family) const;
  void barrier_acquire_shader_read(vk::ImageMemoryBarrier2& out, uint32_t src_family,
                                   uint32_t dst_family) const;

  VulkanContext* context = nullptr;
  vk::DescriptorImageInfo combined_info;
  vk::DescriptorImageInfo sampled_info;
  vk::Image image;
  GpuAllocation allocation = nullptr;
  vk::ImageView view;
  SharedSampler sampler;
  uint32_t sampler_slot = 0;
  vk::Format format = vk::Format::eUndefined;
  vk::ImageLayout layout = vk::ImageLayout::eUndefined;
  uint32_t mip_levels = 1;
  uint32_t array_layers = 1;
  vk::Extent3D extent{0, 0, 0};
  // Every texel of every level has full alpha (decided from the texels when they are staged), so
  // what samples only this image draws the same with blending off. False when unknown.
  bool opaque = false;

private:
  void allocate();
};

void make_gpu_image_from_pictures(std::unique_ptr<GpuImage>& out, VulkanContext& context,
                                  SamplerCache& samplers, const PicturePair& pictures);
void make_gpu_image_from_texture(std::unique_ptr<GpuImage>& out, VulkanContext& context,
                                 SamplerCache& samplers, const DecodedTexture& texture);
// A 1 x 1 opaque white texture: what descriptor slots hold when nothing else is bound there.
void make_default_gpu_image(std::unique_ptr<GpuImage>& out, VulkanContext& context, SamplerCache& samplers);
// The image format texels of format `texels` are uploaded into: 8-bit RGBA ones take the context's
// texture colour order, any other format is its own.
vk::Format texture_image_format(const VulkanContext& context, vk::Format texels);
// Copies `bytes` texels of format `texels` to dst as an image of image_format holds them (red and
// blue swapped between the two 8-bit orders).
void copy_texels(void* dst, const void* src, std::size_t bytes, vk::Format texels, vk::Format image_format);
void make_image_copy_region(uint32_t layer_count, vk::BufferImageCopy& out, vk::DeviceSize byte_offset,
                            uint32_t width, uint32_t height, uint32_t mip_level);
// Raises std::invalid_argument "Unsupported image memory layout transition" for any pair but
// undefined -> transfer src/dst and transfer dst -> read-only optimal.
vk::ImageMemoryBarrier2 make_image_transition_barrier(vk::Image image, uint32_t mip_levels,
                                                      uint32_t array_layers, vk::ImageLayout old_layout,
                                                      vk::ImageLayout new_layout);
void record_image_transition(vk::Image image, uint32_t mip_levels, uint32_t array_layers,
                             vk::CommandBuffer command_buffer, vk::ImageLayout old_layout,
                             vk::ImageLayout new_layout);
// The texture flags that choose a texture's sampler: linear minification, clamp-to-edge in U and V.
inline constexpr uint32_t k_texture_flag_linear = 1u << 1;
inline constexpr uint32_t k_texture_flag_clamp_u = 1u << 6;
inline constexpr uint32_t k_texture_flag_clamp_v = 1u << 7;
void apply_texture_flags_to_sampler(vk::SamplerCreateInfo& description, uint32_t texture_flags);

} // namespace tvl
