// A copy of the last picture that held still on screen, shown again by copying it into the next
// swapchain image instead of drawing the same picture once more.
#pragma once

#include <vulkan/vulkan.hpp>

#include "render/gpu_allocator.hpp"

namespace tvl {

class DeletionQueue;
class Swapchain;
class VulkanContext;

class StillFrameCache {
public:
  explicit StillFrameCache(VulkanContext& context);
  // Frames in flight must be done with the copy (the frame loop waits for the device first).
  ~StillFrameCache();
  StillFrameCache(const StillFrameCache&) = delete;
  StillFrameCache& operator=(const StillFrameCache&) = delete;

  // Whether the swapchain's images can be copied both ways; without that every frame is drawn.
  static bool supports(const Swapchain& swapchain);

  // After the frame's render pass: copies the swapchain image it drew on (presentable before and
  // after) into the cache, made again first when the swapchain's size or format changed.
  // `retired` receives a cache image of another size, which earlier frames may still read.
  void record_store(vk::CommandBuffer command_buffer, const Swapchain& swapchain, std::uint32_t image_index,
                    DeletionQueue& retired);
  // Instead of a render pass: copies the cache into the acquired swapchain image, left
  // presentable.
  void record_show(vk::CommandBuffer command_buffer, const Swapchain& swapchain,
                   std::uint32_t image_index) const;
  // Whether record_store has made a copy of a swapchain of this size and format.
  bool holds(const Swapchain& swapchain) const;
  // Gives the image to `retired`, to be destroyed once no frame in flight reads it.
  void release(DeletionQueue& retired);

private:
  void create(const Swapchain& swapchain);

  VulkanContext& context_;
  vk::Image image_;
  GpuAllocation allocation_ = nullptr;
  vk::Extent2D extent_{0, 0};
  vk::Format format_ = vk::Format::eUndefined;
};

} // namespace tvl
