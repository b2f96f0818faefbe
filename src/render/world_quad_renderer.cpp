// Drawing world quads: one texture set per batch, strict depth and cutout for draw mode 5.
#include "render/world_quad_renderer.hpp"

#include "assets/texture_manager.hpp"
#include "render/descriptor_allocator.hpp"
#include "render/descriptor_writer.hpp"
#include "render/frame_context.hpp"
#include "render/gpu_buffer.hpp"
#include "render/graphics_pipeline.hpp"
#include "render/renderer_layouts.hpp"
#include "render/vulkan_context.hpp"
#include "render/world_quad_batcher.hpp"

namespace tvl {

WorldQuadRenderer::WorldQuadRenderer(VulkanContext& context, vk::RenderPass render_pass,
                                     vk::DescriptorSetLayout scene_layout, vk::SampleCountFlagBits samples,
                                     TextureManager& textures)
    : context_(&context), samples_(samples), textures_(&textures) {
  try {
    create_layouts(scene_layout);
    create_pipeline(render_pass);
    set_cache_ = std::make_unique<FrameSetCache>(
        context, 256, std::vector<PoolSizeRatio>{{vk::DescriptorType::eCombinedImageSampler, 1.0f}});
  } catch (...) {
    this->~WorldQuadRenderer();
    throw;
  }
}

WorldQuadRenderer::~WorldQuadRenderer() {
  set_cache_.reset();
  if (pipeline_layout_) context_->device.destroyPipelineLayout(pipeline_layout_);
  pipeline_layout_ = nullptr;
  if (set_layout_) destroy_descriptor_set_layout(context_->device, set_layout_->handle);
  set_layout_.reset();
  pipeline_.reset();
}

void WorldQuadRenderer::create_layouts(vk::DescriptorSetLayout scene_layout) {
  DescriptorLayoutBuilder builder(*context_, 1);
  builder.set_binding(0, vk::DescriptorType::eCombinedImageSampler, vk::ShaderStageFlagBits::eFragment, 1);
  set_layout_ = builder.build();
  pipeline_layout_ =
      create_renderer_pipeline_layout(context_->device, scene_layout, set_layout_->handle,
                                      vk::ShaderStageFlagBits::eFragment, sizeof(std::uint32_t));
}

void WorldQuadRenderer::create_pipeline(vk::RenderPass render_pass) {
  PipelineDescription d;
  d.set_defaults();
  d.depth_stencil.depthWriteEnable = VK_FALSE;
  d.dynamic_states.push_back(vk::DynamicState::eDepthCompareOp);
  d.dynamic_states.push_back(vk::DynamicState::eCullMode);
  d.bindings = WorldQuadVertex::binding_descriptions();
  d.attributes = WorldQuadVertex::attribute_descriptions();
  d.set_sample_count(samples_);
  d.layout = pipeline_layout_;
  d.render_pass = render_pass;
  d.set_shaders(shader_code::world_quad_vert, shader_code::world_quad_frag);
  pipeline_ = std::make_unique<GraphicsPipeline>(*context_, d);
}

void WorldQuadRenderer::draw(FrameContext& frame, const WorldQuadBatcher& batcher) {
  const auto& batches = batcher.batches();
  if (batches.empty()) return;
  const vk::CommandBuffer cb = frame.command_buffer;
  if (frame.bound_pipeline != BoundPipeline::world_quad) {
    frame.bound_pipeline = BoundPipeline::world_quad;
    pipeline_->bind(cb);
    cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, pipeline_layout_, 0, frame.scene_set, {});
    // Draw modes other than 0 and 5 keep the compare op they find, so it starts defined.
    cb.setDepthCompareOp(vk::CompareOp::eLessOrEqual);
  }
  for (const WorldQuadBatch& batch : batches) {
    const int bank = asset_handle_loader(batch.texture);
    const auto index = std::uint32_t(asset_handle_index(batch.texture));
    // A texture that is not resident has no view to sample: its quads are left out.
    if (bank < 0 || bank >= TextureManager::bank_count) continue;
    const auto& infos = textures_->sampler_infos[std::size_t(bank)];
    if (index >= infos.size() || !infos[index].imageView) continue;
    const vk::DescriptorImageInfo& image = infos[index];
    const FrameSetCache::Key key{image.imageView, image.sampler, VkImageLayout(image.imageLayout), 0};
    vk::DescriptorSet set = set_cache_->find(frame.frame_index, key);
    if (!set) {
      DescriptorWriter writer(*set_layout_, set_cache_->allocator(frame.frame_index));
      writer.write_image(0, image);
      writer.allocate_and_update(set);
      set_cache_->keep(frame.frame_index, key, set);
    }
    cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, pipeline_layout_, 1, set, {});
    if (batch.draw_mode == 5) {
      cb.setDepthCompareOp(vk::CompareOp::eLess);
    } else if (batch.draw_mode == 0) {
      cb.setDepthCompareOp(vk::CompareOp::eLessOrEqual);
    }
    cb.setCullMode(frame.mirrored != 0 ? vk::CullModeFlagBits::eFront : vk::CullModeFlagBits::eBack);
    const std::uint32_t cutout = batch.draw_mode == 5 ? 1 : 0;
    cb.pushConstants(pipeline_layout_, vk::ShaderStageFlagBits::eFragment, 0, sizeof(cutout), &cutout);
    cb.bindVertexBuffers(0, batcher.vertex_buffer().buffer, batch.vertex_offset);
    cb.bindIndexBuffer(batcher.index_buffer().buffer, 0, vk::IndexType::eUint16);
    cb.drawIndexed(12 * batch.count, 1, 0, 0, 0);
  }
}

} // namespace tvl
