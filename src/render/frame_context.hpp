// The per-frame record the main loop fills after a frame has begun and hands to every renderer.
#pragma once

#include <cstdint>

#include <vulkan/vulkan.hpp>

namespace tvl {

class DeletionQueue;
class DescriptorAllocator;
class RenderCamera;
struct ViewState;

// Which renderer's pipeline is bound in the frame's command buffer.
enum class BoundPipeline : std::uint8_t {
  none = 0,
  object = 1,
  world_quad = 2,
  overlay_image = 3,
  quad = 4,
  // The object pipeline without blending, for objects whose every texel is opaque.
  object_opaque = 5,
};

struct FrameContext {
  // 0 or 1: selects every per-frame resource.
  std::uint32_t frame_index = 0;
  BoundPipeline bound_pipeline = BoundPipeline::none;
  // The active game for this frame: 0 shell, 1 older game, 2 newer game.
  std::uint8_t game = 0;
  // 1 when the newer game draws a mirrored track.
  std::uint8_t mirrored = 0;
  DeletionQueue* deletion_queue = nullptr;
  vk::CommandBuffer command_buffer;
  ViewState* view = nullptr;
  RenderCamera* camera = nullptr;
  vk::DescriptorSet scene_set;
  // Reset at the start of every frame.
  DescriptorAllocator* small_allocator = nullptr;
  // Reset only while the asset-change countdown runs.
  DescriptorAllocator* large_allocator = nullptr;
};

} // namespace tvl
