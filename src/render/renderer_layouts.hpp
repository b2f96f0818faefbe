// What the 2D and world-quad renderers build alike: a pipeline layout of the scene set and the
// renderer's own set 1 with one push-constant range, and the 2D renderers' shared sampler.
#pragma once

#include <cstdint>
#include <memory>

#include <vulkan/vulkan.hpp>

#include "render/descriptor_layout_builder.hpp"

namespace tvl {

class VulkanContext;

vk::PipelineLayout create_renderer_pipeline_layout(vk::Device device, vk::DescriptorSetLayout scene_layout,
                                                   vk::DescriptorSetLayout set1_layout,
                                                   vk::ShaderStageFlags push_stages, std::uint32_t push_size);

// Set 1 of the overlay and quad pipelines: binding 0 a uniform block (vertex), binding 1 a
// combined image sampler (fragment).
std::unique_ptr<DescriptorSetLayout> build_block_and_image_layout(VulkanContext& context);

// Linear filtering, clamp-to-edge in U and V, LOD 0 to 1, no anisotropy.
vk::SamplerCreateInfo screen_sampler_description();

} // namespace tvl
