// What the renderers build alike: a pipeline layout of the scene set and the
// renderer's own set 1 with one push-constant range, and the 2D renderers' shared sampler.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include <vulkan/vulkan.hpp>

#include "render/descriptor_layout_builder.hpp"

namespace tvl {

class VulkanContext;

// A push_size of 0 gives a layout without push constants.
vk::PipelineLayout create_renderer_pipeline_layout(vk::Device device, vk::DescriptorSetLayout scene_layout,
                                                   vk::DescriptorSetLayout set1_layout,
                                                   vk::ShaderStageFlags push_stages, std::uint32_t push_size);

// Set 1 of the overlay and quad pipelines: binding 0 a uniform block (vertex), binding 1 a
// combined image sampler (fragment).
std::unique_ptr<DescriptorSetLayout> build_block_and_image_layout(VulkanContext& context);

class GpuBuffer;

// One host-visible, mapped uniform array per frame in flight.
void create_frame_uniform_arrays(VulkanContext& context, std::array<std::unique_ptr<GpuBuffer>, 2>& out,
                                 vk::DeviceSize element_size, std::uint32_t count);

// Linear filtering, clamp-to-edge in U and V, LOD 0 to 1, no anisotropy.
vk::SamplerCreateInfo screen_sampler_description();

} // namespace tvl
