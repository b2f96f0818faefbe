// QuadRenderer: draws the quad batcher's batches over the 3D scene, one descriptor set per
// texture slot of the frame.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "render/descriptor_layout_builder.hpp"
#include "render/frame_set_cache.hpp"
#include "render/overflow_report.hpp"
#include "render/sampler_cache.hpp"

namespace tvl {

class GpuBuffer;
class GraphicsPipeline;
class QuadBatcher;
class TextureManager;
class VulkanContext;
struct FrameContext;

class QuadRenderer {
public:
  // Texture slots one frame can describe; keys registered past it draw with slot 26's entry.
  static constexpr std::uint32_t max_texture_slots = 200;

  QuadRenderer(VulkanContext& context, vk::RenderPass render_pass, vk::DescriptorSetLayout scene_layout,
               vk::SampleCountFlagBits samples, TextureManager& textures, SamplerCache& samplers);
  ~QuadRenderer();
  QuadRenderer(const QuadRenderer&) = delete;
  QuadRenderer& operator=(const QuadRenderer&) = delete;

  // At the start of every drawn frame, once frame slot frame_index's earlier frame has finished.
  void begin_frame(std::uint32_t frame_index);
  void upload_texture_info(std::uint32_t frame_index, const QuadBatcher& quads);
  void draw(FrameContext& frame, const QuadBatcher& quads);

  const GpuBuffer& texture_info_buffer(std::uint32_t frame_index) const {
    return *texture_infos_[frame_index];
  }
  // Entries written by the last texture-info upload.
  std::size_t slot_count() const { return slot_sets_.size(); }
  // Descriptor sets written so far; steady frames write none.
  std::uint64_t sets_written() const { return sets_written_; }

private:
  void create_layouts(vk::DescriptorSetLayout scene_layout);
  void create_pipeline(vk::RenderPass render_pass);
  void create_texture_info_buffers();
  void create_sampler(SamplerCache& samplers);
  vk::DescriptorSet slot_set(FrameContext& frame, std::uint32_t slot, std::uint64_t key);

  VulkanContext* context_;
  vk::SampleCountFlagBits samples_;
  TextureManager* textures_;
  std::unique_ptr<GraphicsPipeline> pipeline_;
  vk::PipelineLayout pipeline_layout_;
  std::array<std::unique_ptr<GpuBuffer>, 2> texture_infos_;
  std::unique_ptr<DescriptorSetLayout> set_layout_;
  SharedSampler sampler_;
  std::vector<vk::DescriptorSet> slot_sets_;
  // Each slot's set stays while the same image is in it.
  std::unique_ptr<FrameSetCache> set_cache_;
  std::uint64_t sets_written_ = 0;
  OverflowReport dropped_{"textures", max_texture_slots};
};

} // namespace tvl
