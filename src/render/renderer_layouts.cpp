// Pipeline layouts, set layouts and the sampler the 2D and world-quad renderers share.
#include "render/renderer_layouts.hpp"

#include <array>

#include "render/gpu_buffer.hpp"
#include "render/vulkan_context.hpp"

namespace tvl {

// Supplies the parts a 2D renderer's pipeline is put together from: the layouts, one uniform array
// per frame in flight and a sampler description. QuadRenderer's constructor hands the set 1 layout
// to its pipeline, then fills its two texture-info arrays and asks the sampler cache for the
// screen sampler. No state is kept here, and what is created belongs to the caller.
vk::PipelineLayout create_renderer_pipeline_layout(vk::Device device, vk::DescriptorSetLayout scene_layout,
                                                   vk::DescriptorSetLayout set1_layout,
                                                   vk::ShaderStageFlags push_stages,
                                                   std::uint32_t push_size) {
  const std::array<vk::DescriptorSetLayout, 2> sets{scene_layout, set1_layout};
  const vk::PushConstantRange push{push_stages, 0, push_size};
  vk::PipelineLayoutCreateInfo info;
  info.setSetLayouts(sets);
  // Vulkan does not allow a push-constant range of size 0, so the range is attached only when
  // there are bytes to push.
  if (push_size != 0) info.setPushConstantRanges(push);
  return device.createPipelineLayout(info);
}

std::unique_ptr<DescriptorSetLayout> build_block_and_image_layout(VulkanContext& context) {
  DescriptorLayoutBuilder builder(context, 2);
  builder.set_binding(0, vk::DescriptorType::eUniformBuffer, vk::ShaderStageFlagBits::eVertex, 1);
  builder.set_binding(1, vk::DescriptorType::eCombinedImageSampler, vk::ShaderStageFlagBits::eFragment, 1);
  return builder.build();
}

void create_frame_uniform_arrays(VulkanContext& context, std::array<std::unique_ptr<GpuBuffer>, 2>& out,
                                 vk::DeviceSize element_size, std::uint32_t count) {
  for (auto& buffer : out) {
    // Without a request for coherent memory, writes through the mapping need a flush before the
    // GPU reads them, as upload_texture_info does.
    buffer = std::make_unique<GpuBuffer>(
        context, element_size, count, vk::BufferUsageFlagBits::eUniformBuffer,
        vk::MemoryPropertyFlagBits::eHostVisible, context.uniform_buffer_alignment,
        k_allocation_mapped | k_allocation_host_access_sequential_write);
  }
}

vk::SamplerCreateInfo screen_sampler_description() {
  vk::SamplerCreateInfo info;
  info.magFilter = vk::Filter::eLinear;
  info.minFilter = vk::Filter::eLinear;
  info.mipmapMode = vk::SamplerMipmapMode::eLinear;
  info.addressModeU = vk::SamplerAddressMode::eClampToEdge;
  info.addressModeV = vk::SamplerAddressMode::eClampToEdge;
  info.addressModeW = vk::SamplerAddressMode::eRepeat;
  info.anisotropyEnable = VK_FALSE;
  info.maxAnisotropy = 1.0f;
  info.compareEnable = VK_FALSE;
  info.compareOp = vk::CompareOp::eAlways;
  info.minLod = 0.0f;
  // sampler_slot_key reads this as one level, so the description's key is 8 + 16 + 32 = 56:
  // linear, clamped in U and in V.
  info.maxLod = 1.0f;
  info.unnormalizedCoordinates = VK_FALSE;
  return info;
}

} // namespace tvl
