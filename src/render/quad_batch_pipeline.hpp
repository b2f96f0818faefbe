// QuadBatchPipeline: what the screen-quad and world-quad renderers keep alike: a pipeline over the
// scene set and one set of their own, the sets kept per frame slot while their images live, and
// the bind and draw of one batch.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "render/descriptor_layout_builder.hpp"
#include "render/descriptor_writer.hpp"
#include "render/frame_set_cache.hpp"

namespace tvl {

class GraphicsPipeline;
class VulkanContext;
enum class BoundPipeline : std::uint8_t;
struct FrameContext;
struct PipelineDescription;

class QuadBatchPipeline {
public:
  // Fills in the renderer's vertex form, shaders and fixed states over the defaults; the layout,
  // render pass and sample count are set here.
  using Describe = void (*)(PipelineDescription& description);

  // The pipeline layout is the scene set, set_layout and one 32-bit push constant for push_stages;
  // the kept sets come from pools of sets_per_pool sets of the given descriptors per set.
  QuadBatchPipeline(VulkanContext& context, vk::RenderPass render_pass, vk::DescriptorSetLayout scene_layout,
                    vk::SampleCountFlagBits samples, std::unique_ptr<DescriptorSetLayout> set_layout,
                    vk::ShaderStageFlags push_stages, Describe describe, std::uint32_t sets_per_pool,
                    std::vector<PoolSizeRatio> ratios);
  ~QuadBatchPipeline();
  QuadBatchPipeline(const QuadBatchPipeline&) = delete;
  QuadBatchPipeline& operator=(const QuadBatchPipeline&) = delete;

  // At the start of every drawn frame, once frame slot frame_index's earlier frame has finished.
  void begin_frame(std::uint32_t frame_index) { set_cache_->begin_frame(frame_index); }
  // Binds the pipeline and the scene set unless they are what the frame bound last; true when
  // it bound them.
  bool bind(FrameContext& frame, BoundPipeline which);
  // The set kept under key in the frame slot; else one allocated, filled by write and kept.
  template <typename Write>
  vk::DescriptorSet kept_set(std::uint32_t frame_index, const FrameSetCache::Key& key, Write&& write) {
    if (const vk::DescriptorSet kept = set_cache_->find(frame_index, key)) return kept;
    DescriptorWriter writer(*set_layout_, set_cache_->allocator(frame_index));
    write(writer);
    vk::DescriptorSet set;
    writer.allocate_and_update(set);
    ++sets_written_;
    set_cache_->keep(frame_index, key, set);
    return set;
  }
  void bind_set(vk::CommandBuffer cb, vk::DescriptorSet set) const;
  // The pipeline's name in frame-stall reports, and the draw state of a draw (see
  // GraphicsPipeline::note_draw_state).
  void set_name(const char* name);
  void note_draw_state(std::uint32_t state);
  // The batch's push constant, then index_count indices of the 16-bit index buffer over the
  // vertices from vertex_offset.
  void draw(vk::CommandBuffer cb, std::uint32_t push, vk::Buffer vertices, vk::DeviceSize vertex_offset,
            vk::Buffer indices, std::uint32_t index_count) const;

  // Descriptor sets written so far; steady frames write none.
  std::uint64_t sets_written() const { return sets_written_; }

private:
  void release();

  VulkanContext* context_;
  vk::ShaderStageFlags push_stages_;
  std::unique_ptr<DescriptorSetLayout> set_layout_;
  vk::PipelineLayout pipeline_layout_;
  std::unique_ptr<GraphicsPipeline> pipeline_;
  std::unique_ptr<FrameSetCache> set_cache_;
  std::uint64_t sets_written_ = 0;
};

} // namespace tvl
