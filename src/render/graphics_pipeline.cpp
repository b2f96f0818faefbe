// Shader modules and graphics pipelines from pipeline descriptions.
#include "render/graphics_pipeline.hpp"

#include <array>

#include <fmt/format.h>

#include "platform/frame_stalls.hpp"
#include "render/vulkan_context.hpp"

namespace tvl {

// Builds a Vulkan pipeline from a description and owns the three handles that come of it: the
// vertex module, the fragment module and the pipeline. The constructor finalizes the description,
// then makes both modules before the pipeline whose stages name them. Release goes through
// destroy(), which takes the device from the context, so the context must outlive the object. Code
// sizes are in bytes, not words: 10 SPIR-V words are passed as 40.
vk::ShaderModule create_shader_module(vk::Device device, const std::uint32_t* code, std::size_t size_bytes) {
  vk::ShaderModuleCreateInfo info;
  info.codeSize = size_bytes;
  info.pCode = code;
  return device.createShaderModule(info);
}

GraphicsPipeline::GraphicsPipeline(VulkanContext& context, PipelineDescription& description)
    : context(&context) {
  description.finalize();
  // A destructor does not run for an object whose constructor throws, so the handles made so far
  // have to be released here.
  try {
    create_pipeline(description);
  } catch (...) {
    // A module made before the failing step would otherwise outlive the failed pipeline.
    destroy();
    throw;
  }
}

GraphicsPipeline::~GraphicsPipeline() { destroy(); }

// Overwrites the three handles without releasing them, so on a pipeline already built destroy()
// has to come first.
void GraphicsPipeline::create_pipeline(const PipelineDescription& description) {
  const vk::Device device = context->device;
  vertex_module = create_shader_module(device, description.vertex_code, description.vertex_code_size);
  fragment_module = create_shader_module(device, description.fragment_code, description.fragment_code_size);

  std::array<vk::PipelineShaderStageCreateInfo, 2> stages;
  stages[0].stage = vk::ShaderStageFlagBits::eVertex;
  stages[0].module = vertex_module;
  stages[0].pName = "main";
  stages[1].stage = vk::ShaderStageFlagBits::eFragment;
  stages[1].module = fragment_module;
  stages[1].pName = "main";

  vk::PipelineVertexInputStateCreateInfo vertex_input;
  vertex_input.vertexBindingDescriptionCount = static_cast<std::uint32_t>(description.bindings.size());
  vertex_input.pVertexBindingDescriptions = description.bindings.data();
  vertex_input.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(description.attributes.size());
  vertex_input.pVertexAttributeDescriptions = description.attributes.data();

  vk::GraphicsPipelineCreateInfo info;
  info.stageCount = static_cast<std::uint32_t>(stages.size());
  info.pStages = stages.data();
  // From here info points into this local and into the description; both must stay in place until
  // createGraphicsPipeline returns.
  info.pVertexInputState = &vertex_input;
  info.pInputAssemblyState = &description.input_assembly;
  info.pTessellationState = nullptr;
  info.pViewportState = &description.viewport_state;
  info.pRasterizationState = &description.rasterization;
  info.pMultisampleState = &description.multisample;
  info.pDepthStencilState = &description.depth_stencil;
  info.pColorBlendState = &description.color_blend;
  info.pDynamicState = &description.dynamic_state;
  info.layout = description.layout;
  info.renderPass = description.render_pass;
  info.subpass = description.subpass;
  info.basePipelineHandle = nullptr;
  info.basePipelineIndex = -1;

  const vk::ResultValue<vk::Pipeline> created = device.createGraphicsPipeline(nullptr, info);
  // Vulkan has success codes other than eSuccess, which vulkan.hpp returns instead of throwing, so
  // the result is checked before the handle is kept.
  if (created.result != vk::Result::eSuccess) {
    throw vk::SystemError(vk::make_error_code(created.result), "Failed to create graphics pipeline");
  }
  pipeline = created.value;
}

void GraphicsPipeline::bind(vk::CommandBuffer command_buffer) const {
  command_buffer.bindPipeline(vk::PipelineBindPoint::eGraphics, pipeline);
}

void GraphicsPipeline::note_first_draw(std::uint32_t state) {
  // State 5 sets bit 0x20, after which note_draw_state no longer calls here for it. The bit is set
  // outside frames too, which is how a draw at boot prevents a later report.
  drawn_states |= 1u << state;
  if (platform::in_frame()) platform::note_first_draw(fmt::format("{} state {}", name, state));
}

void GraphicsPipeline::destroy() {
  if (context == nullptr) {
    return;
  }
  const vk::Device device = context->device;
  if (vertex_module) {
    device.destroyShaderModule(vertex_module);
    vertex_module = nullptr;
  }
  if (fragment_module) {
    device.destroyShaderModule(fragment_module);
    fragment_module = nullptr;
  }
  if (pipeline) {
    device.destroyPipeline(pipeline);
    pipeline = nullptr;
  }
}

} // namespace tvl
