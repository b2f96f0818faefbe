// A copy of one drawn frame as it is presented, read back to the host (screenshots).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <vulkan/vulkan.hpp>

namespace tvl {

class GpuBuffer;
class Swapchain;
class VulkanContext;

class FrameCapture {
public:
  explicit FrameCapture(VulkanContext& context);
  ~FrameCapture();
  FrameCapture(const FrameCapture&) = delete;
  FrameCapture& operator=(const FrameCapture&) = delete;

  // Records, after the frame's render pass, the copy of the swapchain image the frame drew on
  // (in the presentable layout before and after). Throws when the swapchain's images cannot be
  // copied from.
  void record(vk::CommandBuffer command_buffer, const Swapchain& swapchain, std::uint32_t image_index);
  bool recorded() const { return host_ != nullptr; }

  // Once the recorded frame was submitted: waits for the device and returns the picture as RGBA8
  // rows, top row first, whatever the swapchain's channel order.
  std::vector<std::uint8_t> rgba();
  std::uint32_t width() const { return extent_.width; }
  std::uint32_t height() const { return extent_.height; }

private:
  VulkanContext& context_;
  std::unique_ptr<GpuBuffer> host_;
  vk::Extent2D extent_{0, 0};
  bool bgra_ = false;
};

} // namespace tvl
