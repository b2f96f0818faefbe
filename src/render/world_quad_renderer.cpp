// Drawing world quads: one texture set per batch, strict depth and cutout for draw mode 5.
#include "render/world_quad_renderer.hpp"

#include "assets/texture_manager.hpp"
#include "render/descriptor_allocator.hpp"
#include "render/descriptor_writer.hpp"
#include "render/frame_context.hpp"
#include "render/gpu_buffer.hpp"
#include "render/pipeline_description.hpp"
#include "render/pipeline_warm_up.hpp"
#include "render/renderer_layouts.hpp"
#include "render/vulkan_context.hpp"
#include "render/world_quad_batcher.hpp"

namespace tvl {

namespace {

// Turns the batches of a WorldQuadBatcher into indexed draws through one shared pipeline. For each
// batch, draw resolves the texture handle to an image, binds a descriptor set kept under that
// image's key, sets the depth compare and cull states, and then issues the draw. warm_up takes the
// same steps for its list of images, but on zeroed buffers and with both values of both states. In
// each of them the pipeline is bound first, and note_draw_state is told the state before the draw
// that uses it.
std::unique_ptr<DescriptorSetLayout> build_image_layout(VulkanContext& context) {
  DescriptorLayoutBuilder builder(context, 1);
  builder.set_binding(0, vk::DescriptorType::eCombinedImageSampler, vk::ShaderStageFlagBits::eFragment, 1);
  return builder.build();
}

// Quads are depth tested but write no depth, so they do not hide what is drawn after them. Compare
// op and cull mode are dynamic, so one pipeline covers each combination; both must therefore be
// set on the command buffer before a draw.
void describe_world_quad_pipeline(PipelineDescription& d) {
  d.depth_stencil.depthWriteEnable = VK_FALSE;
  d.dynamic_states.push_back(vk::DynamicState::eDepthCompareOp);
  d.dynamic_states.push_back(vk::DynamicState::eCullMode);
  d.bindings = WorldQuadVertex::binding_descriptions();
  d.attributes = WorldQuadVertex::attribute_descriptions();
  d.set_shaders(shader_code::world_quad_vert, shader_code::world_quad_frag);
}

// The dynamic states a batch's draw sets, as the pipeline numbers its draw states.
std::uint32_t world_quad_draw_state(bool strict_depth, bool front_culled) {
  // Bit 0 is the strict compare and bit 1 front culling, giving 0 to 3: a strict draw in a
  // mirrored frame is 1 | 2 = 3.
  return (strict_depth ? 1u : 0u) | (front_culled ? 2u : 0u);
}

} // namespace

WorldQuadRenderer::WorldQuadRenderer(VulkanContext& context, vk::RenderPass render_pass,
                                     vk::DescriptorSetLayout scene_layout, vk::SampleCountFlagBits samples,
                                     TextureManager& textures)
    : textures_(&textures),
      pipeline_(context, render_pass, scene_layout, samples, build_image_layout(context),
                vk::ShaderStageFlagBits::eFragment, describe_world_quad_pipeline, 256,
                {{vk::DescriptorType::eCombinedImageSampler, 1.0f}}) {
  pipeline_.set_name("world quad");
}

WorldQuadRenderer::~WorldQuadRenderer() = default;

void WorldQuadRenderer::draw(FrameContext& frame, const WorldQuadBatcher& batcher) {
  const auto& batches = batcher.batches();
  if (batches.empty()) return;
  const vk::CommandBuffer cb = frame.command_buffer;
  // Draw modes other than 0 and 5 keep the compare op they find, so it starts defined.
  if (pipeline_.bind(frame, BoundPipeline::world_quad)) cb.setDepthCompareOp(vk::CompareOp::eLessOrEqual);
  // Lives outside the loop because a batch in a mode other than 0 or 5 leaves the compare op alone
  // and must report the value set by the batch before it.
  bool strict_depth = false;
  for (const WorldQuadBatch& batch : batches) {
    const int bank = asset_handle_loader(batch.texture);
    const auto index = std::uint32_t(asset_handle_index(batch.texture));
    // A texture that is not resident has no view to sample: its quads are left out.
    if (bank < 0 || bank >= TextureManager::bank_count) continue;
    const auto& infos = textures_->sampler_infos[std::size_t(bank)];
    if (index >= infos.size() || !infos[index].imageView) continue;
    const vk::DescriptorImageInfo& image = infos[index];
    // The key is made of the view, sampler and layout that write_image puts in the set, so a
    // change in one of them asks for a different set.
    const FrameSetCache::Key key{image.imageView, image.sampler, VkImageLayout(image.imageLayout), 0};
    pipeline_.bind_set(cb, pipeline_.kept_set(frame.frame_index, key, [&](DescriptorWriter& writer) {
      writer.write_image(0, image);
    }));
    if (batch.draw_mode == 5) {
      cb.setDepthCompareOp(vk::CompareOp::eLess);
      strict_depth = true;
    } else if (batch.draw_mode == 0) {
      cb.setDepthCompareOp(vk::CompareOp::eLessOrEqual);
      strict_depth = false;
    }
    // The index buffer holds each triangle in both windings, so culling one side leaves exactly
    // one copy, mirrored or not.
    cb.setCullMode(frame.mirrored != 0 ? vk::CullModeFlagBits::eFront : vk::CullModeFlagBits::eBack);
    pipeline_.note_draw_state(world_quad_draw_state(strict_depth, frame.mirrored != 0));
    const std::uint32_t cutout = batch.draw_mode == 5 ? 1 : 0;
    // Indices start at 0 for every batch and the byte offset picks its vertices. A batch of 3
    // quads that follows 2 others starts at 2 * 4 * 16 = 128 and draws 36 indices.
    pipeline_.draw(cb, cutout, batcher.vertex_buffer().buffer, batch.vertex_offset,
                   batcher.index_buffer().buffer, 12 * batch.count);
  }
}

void WorldQuadRenderer::warm_up(FrameContext& frame, const WarmUpInputs& inputs) {
  const vk::CommandBuffer cb = frame.command_buffer;
  // The result of bind can be ignored here, since the compare op is set before every draw below.
  pipeline_.bind(frame, BoundPipeline::world_quad);
  // Each sampler a texture's quads can be drawn with.
  for (const vk::DescriptorImageInfo& image : inputs.texture_images) {
    const FrameSetCache::Key key{image.imageView, image.sampler, VkImageLayout(image.imageLayout), 0};
    pipeline_.bind_set(cb, pipeline_.kept_set(frame.frame_index, key, [&](DescriptorWriter& writer) {
      writer.write_image(0, image);
    }));
    // Two compare ops, two cull modes and two cutout values make eight draws per image. With all
    // indices zero, the triangles have no area and cover no pixels.
    for (const bool strict_depth : {false, true}) {
      for (const bool front : {false, true}) {
        cb.setDepthCompareOp(strict_depth ? vk::CompareOp::eLess : vk::CompareOp::eLessOrEqual);
        cb.setCullMode(front ? vk::CullModeFlagBits::eFront : vk::CullModeFlagBits::eBack);
        pipeline_.note_draw_state(world_quad_draw_state(strict_depth, front));
        // With and without the cutout.
        pipeline_.draw(cb, 0, inputs.zeros, 0, inputs.zeros, 6);
        pipeline_.draw(cb, 1, inputs.zeros, 0, inputs.zeros, 6);
      }
    }
  }
}

} // namespace tvl
