// Batches of 2D screen quads on the 640 x 480 virtual screen.
// Only the per-frame calls of the main loop exist so far; quads come later.
#pragma once

#include <vulkan/vulkan.hpp>

namespace tvl {

class VulkanContext;
class DeletionQueues;

class QuadBatcher {
public:
  QuadBatcher(VulkanContext& context, DeletionQueues& deletion) : context_(&context), deletion_(&deletion) {}
  QuadBatcher(const QuadBatcher&) = delete;
  QuadBatcher& operator=(const QuadBatcher&) = delete;

  void begin_frame() {}
  void build_batches() {}
  void upload(vk::CommandBuffer) {}
  void clear_quads() {}
  void end_frame() {}

private:
  VulkanContext* context_;
  DeletionQueues* deletion_;
};

} // namespace tvl
