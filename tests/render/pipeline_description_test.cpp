// Pipeline description defaults, finalisation and the built-in SPIR-V modules.
#include <gtest/gtest.h>

#include "render/pipeline_description.hpp"
#include "render/shader_code.hpp"
#include "render/world_quad_vertex.hpp"

namespace tvl {
namespace {

TEST(PipelineDescription, DefaultsGiveTheSharedState) {
  PipelineDescription d;
  d.set_defaults();
  EXPECT_EQ(d.input_assembly.topology, vk::PrimitiveTopology::eTriangleList);
  EXPECT_EQ(d.rasterization.cullMode, vk::CullModeFlagBits::eBack);
  EXPECT_EQ(d.rasterization.frontFace, vk::FrontFace::eClockwise);
  EXPECT_EQ(d.rasterization.polygonMode, vk::PolygonMode::eFill);
  EXPECT_EQ(d.rasterization.lineWidth, 1.0f);
  EXPECT_TRUE(d.depth_stencil.depthTestEnable);
  EXPECT_TRUE(d.depth_stencil.depthWriteEnable);
  EXPECT_EQ(d.depth_stencil.depthCompareOp, vk::CompareOp::eLessOrEqual);
  EXPECT_EQ(d.depth_stencil.maxDepthBounds, 1.0f);
  EXPECT_TRUE(d.blend_attachment.blendEnable);
  EXPECT_EQ(d.blend_attachment.srcColorBlendFactor, vk::BlendFactor::eSrcAlpha);
  EXPECT_EQ(d.blend_attachment.dstColorBlendFactor, vk::BlendFactor::eOneMinusSrcAlpha);
  // Colour is mixed by source alpha, while the stored alpha is simply the source's. Under additive
  // blending, source 0.4 with alpha 0.25 over 0.8 gives 0.25 * 0.4 + 0.75 * 0.8 = 0.7, with alpha
  // 0.25.
  EXPECT_EQ(d.blend_attachment.srcAlphaBlendFactor, vk::BlendFactor::eOne);
  EXPECT_EQ(d.blend_attachment.dstAlphaBlendFactor, vk::BlendFactor::eZero);
  EXPECT_EQ(d.multisample.rasterizationSamples, vk::SampleCountFlagBits::e1);
  EXPECT_EQ(d.multisample.minSampleShading, 1.0f);
  EXPECT_EQ(d.viewport_state.viewportCount, 1u);
  EXPECT_EQ(d.viewport_state.scissorCount, 1u);
  // A null pointer with a count of one is valid only because viewport and scissor are dynamic
  // states, set while commands are recorded.
  EXPECT_EQ(d.viewport_state.pViewports, nullptr);
  EXPECT_EQ(d.subpass, 0u);
  EXPECT_EQ(d.dynamic_states, (std::vector{vk::DynamicState::eViewport, vk::DynamicState::eScissor}));
  // Structure types stay as construction set them.
  EXPECT_EQ(d.rasterization.sType, vk::StructureType::ePipelineRasterizationStateCreateInfo);
  EXPECT_EQ(d.dynamic_state.sType, vk::StructureType::ePipelineDynamicStateCreateInfo);
}

TEST(PipelineDescription, DefaultsReplaceDynamicStatesAndFinalizePointsIntoItself) {
  PipelineDescription d;
  // Stale values, one of which is also a default, show that set_defaults replaces the list and
  // doesn't append to it.
  d.dynamic_states = {vk::DynamicState::eCullMode, vk::DynamicState::eFrontFace, vk::DynamicState::eViewport};
  d.rasterization.cullMode = vk::CullModeFlagBits::eNone;
  d.set_defaults();
  EXPECT_EQ(d.dynamic_states, (std::vector{vk::DynamicState::eViewport, vk::DynamicState::eScissor}));
  EXPECT_EQ(d.rasterization.cullMode, vk::CullModeFlagBits::eBack);

  // States are added after the defaults, which would drop them, and before finalize, because
  // growing the vector later could move the storage its pointer refers to.
  d.dynamic_states.push_back(vk::DynamicState::eDepthCompareOp);
  d.dynamic_states.push_back(vk::DynamicState::eCullMode);
  d.set_sample_count(vk::SampleCountFlagBits::e4);
  d.finalize();
  ASSERT_EQ(d.dynamic_state.dynamicStateCount, 4u);
  // The create infos point into the description itself, so a memberwise copy made after finalize
  // would still refer to the original.
  EXPECT_EQ(d.dynamic_state.pDynamicStates, d.dynamic_states.data());
  EXPECT_EQ(d.dynamic_state.pDynamicStates[0], vk::DynamicState::eViewport);
  EXPECT_EQ(d.dynamic_state.pDynamicStates[1], vk::DynamicState::eScissor);
  EXPECT_EQ(d.dynamic_state.pDynamicStates[2], vk::DynamicState::eDepthCompareOp);
  EXPECT_EQ(d.dynamic_state.pDynamicStates[3], vk::DynamicState::eCullMode);
  EXPECT_EQ(d.color_blend.attachmentCount, 1u);
  EXPECT_EQ(d.color_blend.pAttachments, &d.blend_attachment);
  EXPECT_EQ(d.multisample.rasterizationSamples, vk::SampleCountFlagBits::e4);
}

TEST(PipelineDescription, WorldQuadVertexLayout) {
  const auto bindings = WorldQuadVertex::binding_descriptions();
  ASSERT_EQ(bindings.size(), 1u);
  // Three position floats and one more float: 12 + 4 = 16 bytes, which puts the second attribute
  // at offset 12.
  EXPECT_EQ(bindings[0].stride, 16u);
  EXPECT_EQ(bindings[0].inputRate, vk::VertexInputRate::eVertex);
  const auto attributes = WorldQuadVertex::attribute_descriptions();
  ASSERT_EQ(attributes.size(), 2u);
  EXPECT_EQ(attributes[0].format, vk::Format::eR32G32B32Sfloat);
  EXPECT_EQ(attributes[1].location, 1u);
  EXPECT_EQ(attributes[1].format, vk::Format::eR32Sfloat);
  EXPECT_EQ(attributes[1].offset, 12u);
}

TEST(ShaderCode, EveryModuleIsSpirv15) {
  // The list is kept by hand, so a new module is checked only once it is added here.
  const shader_code::SpirvCode* modules[] = {
      &shader_code::overlay_vert, &shader_code::overlay_frag,    &shader_code::quad_vert,
      &shader_code::quad_frag,    &shader_code::world_quad_vert, &shader_code::world_quad_frag,
      &shader_code::object_vert,  &shader_code::object_frag,     &shader_code::object_frag_constant_index,
  };
  for (const auto* module : modules) {
    // Twenty bytes is the five-word SPIR-V header. The check is fatal because the words read below
    // must exist.
    ASSERT_GE(module->size_bytes, 20u);
    EXPECT_EQ(module->size_bytes % 4, 0u);
    EXPECT_EQ(module->words[0], 0x07230203u);
    // The version word holds the major number in its third byte and the minor in its second, so
    // 0x00010500 is 1.5.
    EXPECT_EQ(module->words[1], 0x00010500u);
  }
}

} // namespace
} // namespace tvl
