// The fixed-function state, shaders and vertex layout from which a graphics pipeline is built.
#pragma once

#include <cstdint>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "render/shader_code.hpp"

namespace tvl {

// The create-info records are held as they are handed to Vulkan; after finalize() they point
// into the description, which therefore never moves or copies.
struct PipelineDescription {
  PipelineDescription();
  PipelineDescription(const PipelineDescription&) = delete;
  PipelineDescription& operator=(const PipelineDescription&) = delete;

  // The state every renderer starts from: triangle lists, back faces culled with clockwise
  // front faces, depth test and write (LESS_OR_EQUAL), straight alpha blending, dynamic
  // viewport and scissor.
  void set_defaults();
  void set_sample_count(vk::SampleCountFlagBits samples);
  void set_shaders(const shader_code::SpirvCode& vertex, const shader_code::SpirvCode& fragment);
  void finalize();

  const std::uint32_t* vertex_code = nullptr;
  std::uint64_t vertex_code_size = 0;
  const std::uint32_t* fragment_code = nullptr;
  std::uint64_t fragment_code_size = 0;
  std::vector<vk::VertexInputBindingDescription> bindings;
  std::vector<vk::VertexInputAttributeDescription> attributes;
  vk::PipelineViewportStateCreateInfo viewport_state;
  vk::PipelineInputAssemblyStateCreateInfo input_assembly;
  vk::PipelineRasterizationStateCreateInfo rasterization;
  vk::PipelineMultisampleStateCreateInfo multisample;
  vk::PipelineColorBlendAttachmentState blend_attachment;
  vk::PipelineColorBlendStateCreateInfo color_blend;
  vk::PipelineDepthStencilStateCreateInfo depth_stencil;
  std::vector<vk::DynamicState> dynamic_states;
  vk::PipelineDynamicStateCreateInfo dynamic_state;
  vk::PipelineLayout layout;
  vk::RenderPass render_pass;
  std::uint32_t subpass = 0;
};

} // namespace tvl
