// WorldQuadRenderer: draws the world-quad batches with depth testing between the object passes.
#pragma once

#include <cstdint>
#include <memory>

#include <vulkan/vulkan.hpp>

#include "render/quad_batch_pipeline.hpp"

namespace tvl {

class TextureManager;
class VulkanContext;
class WorldQuadBatcher;
struct FrameContext;
struct WarmUpInputs;

class WorldQuadRenderer {
public:
  WorldQuadRenderer(VulkanContext& context, vk::RenderPass render_pass, vk::DescriptorSetLayout scene_layout,
                    vk::SampleCountFlagBits samples, TextureManager& textures);
  ~WorldQuadRenderer();
  WorldQuadRenderer(const WorldQuadRenderer&) = delete;
  WorldQuadRenderer& operator=(const WorldQuadRenderer&) = delete;

  // At the start of every drawn frame, once frame slot frame_index's earlier frame has finished.
  void begin_frame(std::uint32_t frame_index) { pipeline_.begin_frame(frame_index); }
  void draw(FrameContext& frame, const WorldQuadBatcher& batches);
  // Draws once in every depth compare and cull state draw uses, on zeroed inputs (a boot's
  // warm-up).
  void warm_up(FrameContext& frame, const WarmUpInputs& inputs);

private:
  TextureManager* textures_;
  // One set per texture, kept while its image lives.
  QuadBatchPipeline pipeline_;
};

} // namespace tvl
