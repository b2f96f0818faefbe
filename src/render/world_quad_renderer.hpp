// WorldQuadRenderer: draws the world-quad batches with depth testing between the object passes.
#pragma once

#include <cstdint>
#include <memory>

#include <vulkan/vulkan.hpp>

#include "render/descriptor_layout_builder.hpp"
#include "render/frame_set_cache.hpp"

namespace tvl {

class GraphicsPipeline;
class TextureManager;
class VulkanContext;
class WorldQuadBatcher;
struct FrameContext;

class WorldQuadRenderer {
public:
  WorldQuadRenderer(VulkanContext& context, vk::RenderPass render_pass, vk::DescriptorSetLayout scene_layout,
                    vk::SampleCountFlagBits samples, TextureManager& textures);
  ~WorldQuadRenderer();
  WorldQuadRenderer(const WorldQuadRenderer&) = delete;
  WorldQuadRenderer& operator=(const WorldQuadRenderer&) = delete;

  // At the start of every drawn frame, once frame slot frame_index's earlier frame has finished.
  void begin_frame(std::uint32_t frame_index) { set_cache_->begin_frame(frame_index); }
  void draw(FrameContext& frame, const WorldQuadBatcher& batches);

private:
  void create_layouts(vk::DescriptorSetLayout scene_layout);
  void create_pipeline(vk::RenderPass render_pass);

  VulkanContext* context_;
  vk::SampleCountFlagBits samples_;
  TextureManager* textures_;
  std::unique_ptr<GraphicsPipeline> pipeline_;
  vk::PipelineLayout pipeline_layout_;
  std::unique_ptr<DescriptorSetLayout> set_layout_;
  // One set per texture, kept while its image lives.
  std::unique_ptr<FrameSetCache> set_cache_;
};

} // namespace tvl
