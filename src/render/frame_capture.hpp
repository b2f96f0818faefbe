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

// What last wrote a presentable image: a render pass, or a copy into it (a frame shown again).
enum class PresentableWriter { render_pass, copy };

// Records the copy of a colour image left presentable into a host buffer (width x height x 4
// bytes, row by row), visible to the host once the commands have completed; the image is
// presentable again afterwards.
void record_presentable_image_copy(vk::CommandBuffer command_buffer, vk::Image image, vk::Extent2D extent,
                                   vk::Buffer host,
                                   PresentableWriter writer = PresentableWriter::render_pass);

class FrameCapture {
public:
  explicit FrameCapture(VulkanContext& context);
  ~FrameCapture();
  FrameCapture(const FrameCapture&) = delete;
  FrameCapture& operator=(const FrameCapture&) = delete;

  // Records, after the frame's render pass (or the copy that showed a frame again), the copy of
  // the swapchain image the frame is on (in the presentable layout before and after). Throws when
  // the swapchain's images cannot be copied from.
  void record(vk::CommandBuffer command_buffer, const Swapchain& swapchain, std::uint32_t image_index,
              PresentableWriter writer = PresentableWriter::render_pass);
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
