// QuadRenderer: draws the quad batcher's batches over the 3D scene, one descriptor set per
// texture slot of the frame.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "render/overflow_report.hpp"
#include "render/quad_batch_pipeline.hpp"
#include "render/sampler_cache.hpp"

namespace tvl {

class GpuBuffer;
class QuadBatcher;
class TextureManager;
class VulkanContext;
struct FrameContext;
struct WarmUpInputs;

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
  // Draws once with either front face draw sets, on zeroed inputs (a boot's warm-up).
  void warm_up(FrameContext& frame, const WarmUpInputs& inputs);

  const GpuBuffer& texture_info_buffer(std::uint32_t frame_index) const {
    return *texture_infos_[frame_index];
  }
  // Entries written by the last texture-info upload.
  std::size_t slot_count() const { return slot_sets_.size(); }
  // Descriptor sets written so far; steady frames write none.
  std::uint64_t sets_written() const { return pipeline_.sets_written(); }

private:
  // Null when the key's picture is not on the GPU.
  vk::DescriptorSet slot_set(FrameContext& frame, std::uint32_t slot, std::uint64_t key);

  TextureManager* textures_;
  // Each slot's set stays while the same image is in it.
  QuadBatchPipeline pipeline_;
  std::array<std::unique_ptr<GpuBuffer>, 2> texture_infos_;
  SharedSampler sampler_;
  std::vector<vk::DescriptorSet> slot_sets_;
  OverflowReport dropped_{"textures", max_texture_slots};
  // Groups whose pictures were found missing, each logged once: {bank, which group of those
  // loaded under that number (groups_loaded_into)}.
  std::set<std::pair<std::int32_t, std::uint32_t>> missing_groups_reported_;
};

} // namespace tvl
