// GraphicsPipeline: one renderer's pipeline and its two shader modules, built from a description.
#pragma once

#include <cstddef>
#include <cstdint>

#include <vulkan/vulkan.hpp>

#include "render/pipeline_description.hpp"

namespace tvl {

class VulkanContext;

class GraphicsPipeline {
public:
  // Finalizes the description and builds; raises on any failure, leaving nothing behind.
  GraphicsPipeline(VulkanContext& context, PipelineDescription& description);
  ~GraphicsPipeline();
  GraphicsPipeline(const GraphicsPipeline&) = delete;
  GraphicsPipeline& operator=(const GraphicsPipeline&) = delete;

  void create_pipeline(const PipelineDescription& description);
  void bind(vk::CommandBuffer command_buffer) const;
  // Destroys the vertex module, the fragment module and the pipeline; safe to call twice.
  void destroy();

  VulkanContext* context = nullptr;
  vk::Pipeline pipeline;
  vk::ShaderModule vertex_module;
  vk::ShaderModule fragment_module;
};

vk::ShaderModule create_shader_module(vk::Device device, const std::uint32_t* code, std::size_t size_bytes);

} // namespace tvl
