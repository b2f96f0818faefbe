// The shared pipeline, kept sets and batch draw of the quad renderers.
#include "render/quad_batch_pipeline.hpp"

#include "render/frame_context.hpp"
#include "render/graphics_pipeline.hpp"
#include "render/pipeline_description.hpp"
#include "render/renderer_layouts.hpp"
#include "render/vulkan_context.hpp"

namespace tvl {

// Makes the pipeline layout before the pipeline, which is built against it, and the set cache
// last. A throw at any step goes through release(), since the destructor does not run for an
// object that was never completed.
QuadBatchPipeline::QuadBatchPipeline(VulkanContext& context, vk::RenderPass render_pass,
                                     vk::DescriptorSetLayout scene_layout, vk::SampleCountFlagBits samples,
                                     std::unique_ptr<DescriptorSetLayout> set_layout,
                                     vk::ShaderStageFlags push_stages, Describe describe,
                                     std::uint32_t sets_per_pool, std::vector<PoolSizeRatio> ratios)
    : context_(&context), push_stages_(push_stages), set_layout_(std::move(set_layout)) {
  try {
    // The scene set becomes set 0 and the renderer's own set 1, the numbers bind() and bind_set()
    // use. The push range is the four bytes that draw() sends.
    pipeline_layout_ = create_renderer_pipeline_layout(context.device, scene_layout, set_layout_->handle,
                                                       push_stages, sizeof(std::uint32_t));
    PipelineDescription d;
    d.set_defaults();
    // Runs after the defaults so it can override them, and before the sample count, layout and
    // pass so it cannot change those.
    describe(d);
    d.set_sample_count(samples);
    d.layout = pipeline_layout_;
    d.render_pass = render_pass;
    pipeline_ = std::make_unique<GraphicsPipeline>(context, d);
    set_cache_ = std::make_unique<FrameSetCache>(context, sets_per_pool, std::move(ratios));
  } catch (...) {
    release();
    throw;
  }
}

QuadBatchPipeline::~QuadBatchPipeline() { release(); }

// Copes with a half-built object: each part is tested or may be null, and the layouts are nulled
// once destroyed.
void QuadBatchPipeline::release() {
  set_cache_.reset();
  if (pipeline_layout_) context_->device.destroyPipelineLayout(pipeline_layout_);
  pipeline_layout_ = nullptr;
  if (set_layout_) destroy_descriptor_set_layout(context_->device, set_layout_->handle);
  set_layout_.reset();
  pipeline_.reset();
}

// Compares only the tag in frame, so each pipeline needs a value of its own. Whoever starts a new
// command buffer or binds something else must change the tag, or the bind is wrongly skipped.
bool QuadBatchPipeline::bind(FrameContext& frame, BoundPipeline which) {
  if (frame.bound_pipeline == which) return false;
  frame.bound_pipeline = which;
  pipeline_->bind(frame.command_buffer);
  frame.command_buffer.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, pipeline_layout_, 0,
                                          frame.scene_set, {});
  return true;
}

void QuadBatchPipeline::bind_set(vk::CommandBuffer cb, vk::DescriptorSet set) const {
  cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, pipeline_layout_, 1, set, {});
}

void QuadBatchPipeline::set_name(const char* name) { pipeline_->name = name; }

void QuadBatchPipeline::note_draw_state(std::uint32_t state) { pipeline_->note_draw_state(state); }

// Expects bind() and bind_set() to have run on cb. Indices are read from the start of the buffer
// for every batch; vertex_offset, in bytes, picks the batch, so index 0 means its first vertex.
// That lets one static index buffer serve them all.
void QuadBatchPipeline::draw(vk::CommandBuffer cb, std::uint32_t push, vk::Buffer vertices,
                             vk::DeviceSize vertex_offset, vk::Buffer indices,
                             std::uint32_t index_count) const {
  cb.pushConstants(pipeline_layout_, push_stages_, 0, sizeof(push), &push);
  cb.bindVertexBuffers(0, vertices, vertex_offset);
  cb.bindIndexBuffer(indices, 0, vk::IndexType::eUint16);
  cb.drawIndexed(index_count, 1, 0, 0, 0);
}

} // namespace tvl
