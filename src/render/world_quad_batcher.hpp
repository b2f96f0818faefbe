// Batches of world-space textured quads (shadows, skid marks).
// Only the per-frame calls of the main loop exist so far; the batches come later.
#pragma once

#include <cstdint>

#include <vulkan/vulkan.hpp>

namespace tvl {

class VulkanContext;
class DeletionQueues;

class WorldQuadBatcher {
public:
  WorldQuadBatcher(VulkanContext& context, DeletionQueues& deletion)
      : context_(&context), deletion_(&deletion) {}
  WorldQuadBatcher(const WorldQuadBatcher&) = delete;
  WorldQuadBatcher& operator=(const WorldQuadBatcher&) = delete;

  void build_batches(std::int32_t) {}
  void upload(vk::CommandBuffer) {}
  void clear_batches() {}

private:
  VulkanContext* context_;
  DeletionQueues* deletion_;
};

} // namespace tvl
