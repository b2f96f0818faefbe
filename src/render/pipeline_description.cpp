// Defaults and finalisation of pipeline descriptions.
#include "render/pipeline_description.hpp"

namespace tvl {

// Holds the fixed-function state of a graphics pipeline, ready to be adjusted and then handed to
// pipeline creation. The constructor fills in defaults for opaque or alpha-blended triangles with
// depth testing; callers change what differs, set the shaders and sample count, and call finalize
// last, because that step stores pointers and counts taken from the other members.
PipelineDescription::PipelineDescription() {
  multisample.rasterizationSamples = vk::SampleCountFlagBits::e1;
  set_defaults();
}

void PipelineDescription::set_defaults() {
  input_assembly.topology = vk::PrimitiveTopology::eTriangleList;
  input_assembly.primitiveRestartEnable = VK_FALSE;

  // The counts are still needed, but the pointers stay null because viewport and scissor are
  // dynamic states, set while recording commands.
  viewport_state.viewportCount = 1;
  viewport_state.pViewports = nullptr;
  viewport_state.scissorCount = 1;
  viewport_state.pScissors = nullptr;

  rasterization.depthClampEnable = VK_FALSE;
  rasterization.rasterizerDiscardEnable = VK_FALSE;
  rasterization.polygonMode = vk::PolygonMode::eFill;
  rasterization.cullMode = vk::CullModeFlagBits::eBack;
  rasterization.frontFace = vk::FrontFace::eClockwise;
  rasterization.depthBiasEnable = VK_FALSE;
  rasterization.depthBiasConstantFactor = 0.0f;
  rasterization.depthBiasClamp = 0.0f;
  rasterization.depthBiasSlopeFactor = 0.0f;
  rasterization.lineWidth = 1.0f;

  // Calling set_defaults again returns to one sample, so set_sample_count has to come after it.
  multisample.rasterizationSamples = vk::SampleCountFlagBits::e1;
  multisample.sampleShadingEnable = VK_FALSE;
  multisample.minSampleShading = 1.0f;
  multisample.pSampleMask = nullptr;
  multisample.alphaToCoverageEnable = VK_FALSE;
  multisample.alphaToOneEnable = VK_FALSE;

  // Colour is mixed by source alpha: a source of 0.8 with alpha 0.25 over 0.4 gives 0.2 + 0.3 =
  // 0.5. The alpha channel is not mixed; the source alpha replaces the stored one.
  blend_attachment.blendEnable = VK_TRUE;
  blend_attachment.srcColorBlendFactor = vk::BlendFactor::eSrcAlpha;
  blend_attachment.dstColorBlendFactor = vk::BlendFactor::eOneMinusSrcAlpha;
  blend_attachment.colorBlendOp = vk::BlendOp::eAdd;
  blend_attachment.srcAlphaBlendFactor = vk::BlendFactor::eOne;
  blend_attachment.dstAlphaBlendFactor = vk::BlendFactor::eZero;
  blend_attachment.alphaBlendOp = vk::BlendOp::eAdd;
  blend_attachment.colorWriteMask = vk::ColorComponentFlagBits::eR | vk::ColorComponentFlagBits::eG |
                                    vk::ColorComponentFlagBits::eB | vk::ColorComponentFlagBits::eA;

  color_blend.logicOpEnable = VK_FALSE;
  color_blend.logicOp = vk::LogicOp::eCopy;
  color_blend.blendConstants = std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f};

  depth_stencil.depthTestEnable = VK_TRUE;
  depth_stencil.depthWriteEnable = VK_TRUE;
  // With equality allowed, a fragment at the same depth as an earlier one passes and is drawn over
  // it.
  depth_stencil.depthCompareOp = vk::CompareOp::eLessOrEqual;
  depth_stencil.depthBoundsTestEnable = VK_FALSE;
  depth_stencil.stencilTestEnable = VK_FALSE;
  depth_stencil.front = vk::StencilOpState{};
  depth_stencil.back = vk::StencilOpState{};
  depth_stencil.minDepthBounds = 0.0f;
  depth_stencil.maxDepthBounds = 1.0f;

  dynamic_states = {vk::DynamicState::eViewport, vk::DynamicState::eScissor};
}

void PipelineDescription::set_sample_count(vk::SampleCountFlagBits samples) {
  multisample.rasterizationSamples = samples;
}

void PipelineDescription::set_shaders(const shader_code::SpirvCode& vertex,
                                      const shader_code::SpirvCode& fragment) {
  vertex_code = vertex.words;
  // The size is kept in bytes, as Vulkan expects for codeSize, although the code itself is made of
  // words.
  vertex_code_size = vertex.size_bytes;
  fragment_code = fragment.words;
  fragment_code_size = fragment.size_bytes;
}

// The stored pointers refer to this object's own members, so they are good only while it lives and
// stays in place. Changing dynamic_states afterwards calls for another finalize.
void PipelineDescription::finalize() {
  color_blend.attachmentCount = 1;
  color_blend.pAttachments = &blend_attachment;
  dynamic_state.dynamicStateCount = static_cast<std::uint32_t>(dynamic_states.size());
  dynamic_state.pDynamicStates = dynamic_states.data();
}

} // namespace tvl
