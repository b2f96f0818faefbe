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
  // Marks the draw state (0..31, numbered by the renderer from the dynamic states it sets) of a
  // draw. The software driver builds the code of a state at its first draw: each is drawn once at
  // boot, and a first draw inside a frame is reported as a frame stall.
  void note_draw_state(std::uint32_t state) {
    if ((drawn_states & (1u << state)) == 0) note_first_draw(state);
  }
  // Destroys the vertex module, the fragment module and the pipeline; safe to call twice.
  void destroy();

  VulkanContext* context = nullptr;
  // Names the pipeline in frame-stall reports.
  const char* name = "pipeline";
  // Bit n: state n has been drawn.
  std::uint32_t drawn_states = 0;
  vk::Pipeline pipeline;
  vk::ShaderModule vertex_module;
  vk::ShaderModule fragment_module;

private:
  void note_first_draw(std::uint32_t state);
};

vk::ShaderModule create_shader_module(vk::Device device, const std::uint32_t* code, std::size_t size_bytes);

} // namespace tvl
