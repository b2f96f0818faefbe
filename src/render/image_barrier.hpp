// One layout change of a single-level colour image (a swapchain image, a render target), with the
// stages and accesses on either side of it.
#pragma once

#include <vulkan/vulkan.hpp>

namespace tvl {

inline void record_color_layout_change(vk::CommandBuffer command_buffer, vk::Image image,
                                       vk::ImageLayout from, vk::ImageLayout to,
                                       vk::PipelineStageFlags2 src_stage, vk::AccessFlags2 src_access,
                                       vk::PipelineStageFlags2 dst_stage, vk::AccessFlags2 dst_access) {
  vk::ImageMemoryBarrier2 barrier;
  barrier.srcStageMask = src_stage;
  barrier.srcAccessMask = src_access;
  barrier.dstStageMask = dst_stage;
  barrier.dstAccessMask = dst_access;
  barrier.oldLayout = from;
  barrier.newLayout = to;
  barrier.image = image;
  barrier.subresourceRange = vk::ImageSubresourceRange{vk::ImageAspectFlagBits::eColor, 0, 1, 0, 1};
  command_buffer.pipelineBarrier2(
      vk::DependencyInfo{.imageMemoryBarrierCount = 1, .pImageMemoryBarriers = &barrier});
}

} // namespace tvl
