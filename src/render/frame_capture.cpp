// A copy of one drawn frame as it is presented, read back to the host (screenshots).
#include "render/frame_capture.hpp"

#include <stdexcept>

#include "render/gpu_buffer.hpp"
#include "render/image_barrier.hpp"
#include "render/swapchain.hpp"
#include "render/vulkan_context.hpp"

namespace tvl {

namespace {

// Copies a swapchain image into a host-readable buffer and hands it out as RGBA bytes.
// FrameCapture::record checks that the image can be copied, remembers its size and channel order,
// makes a new buffer and records the commands; nothing is copied until they are submitted and run.
// rgba() then waits for the device and reads the mapped buffer, so the frame must be submitted
// between the two calls. The accepted formats all take four bytes per pixel, which the buffer size
// and the channel swap rely on.
bool is_four_byte_colour(vk::Format format) {
  switch (format) {
    case vk::Format::eB8G8R8A8Unorm:
    case vk::Format::eB8G8R8A8Srgb:
    case vk::Format::eR8G8B8A8Unorm:
    case vk::Format::eR8G8B8A8Srgb: return true;
    default: return false;
  }
}

} // namespace

void record_presentable_image_copy(vk::CommandBuffer command_buffer, vk::Image image, vk::Extent2D extent,
                                   vk::Buffer host, PresentableWriter writer) {
  const bool copied = writer == PresentableWriter::copy;
  // The source stage and access must name whatever wrote the image last, or the layout change
  // would not wait for that write and the copy could read an unfinished picture.
  record_color_layout_change(
      command_buffer, image, vk::ImageLayout::ePresentSrcKHR, vk::ImageLayout::eTransferSrcOptimal,
      copied ? vk::PipelineStageFlagBits2::eCopy : vk::PipelineStageFlagBits2::eColorAttachmentOutput,
      copied ? vk::AccessFlagBits2::eTransferWrite : vk::AccessFlagBits2::eColorAttachmentWrite,
      vk::PipelineStageFlagBits2::eCopy, vk::AccessFlagBits2::eTransferRead);
  // The buffer row length and image height stay zero, which Vulkan takes as tightly packed rows,
  // so a pixel starts at (y * width + x) * 4.
  vk::BufferImageCopy region;
  region.imageSubresource = vk::ImageSubresourceLayers{vk::ImageAspectFlagBits::eColor, 0, 0, 1};
  region.imageExtent = vk::Extent3D{extent.width, extent.height, 1};
  record_fresh_buffer_barrier(command_buffer, host);
  command_buffer.copyImageToBuffer(image, vk::ImageLayout::eTransferSrcOptimal, host, region);
  record_color_layout_change(command_buffer, image, vk::ImageLayout::eTransferSrcOptimal,
                             vk::ImageLayout::ePresentSrcKHR, vk::PipelineStageFlagBits2::eCopy,
                             vk::AccessFlagBits2::eTransferRead, vk::PipelineStageFlagBits2::eBottomOfPipe,
                             vk::AccessFlagBits2::eNone);
  // Waiting for the device does not by itself make the copied bytes visible to the host; this
  // barrier does.
  vk::BufferMemoryBarrier2 to_host;
  to_host.srcStageMask = vk::PipelineStageFlagBits2::eCopy;
  to_host.srcAccessMask = vk::AccessFlagBits2::eTransferWrite;
  to_host.dstStageMask = vk::PipelineStageFlagBits2::eHost;
  to_host.dstAccessMask = vk::AccessFlagBits2::eHostRead;
  to_host.buffer = host;
  to_host.size = VK_WHOLE_SIZE;
  command_buffer.pipelineBarrier2(
      vk::DependencyInfo{.bufferMemoryBarrierCount = 1, .pBufferMemoryBarriers = &to_host});
}

FrameCapture::FrameCapture(VulkanContext& context) : context_(context) {}

FrameCapture::~FrameCapture() = default;

void FrameCapture::record(vk::CommandBuffer command_buffer, const Swapchain& swapchain,
                          std::uint32_t image_index, PresentableWriter writer) {
  // Both checks come before any member changes, so a refused capture leaves an earlier one
  // readable.
  if (!(swapchain.image_usage & vk::ImageUsageFlagBits::eTransferSrc))
    throw std::runtime_error("The window's images cannot be copied from, so no screenshot can be taken");
  if (!is_four_byte_colour(swapchain.color_format))
    throw std::runtime_error("Screenshots need an 8-bit RGBA or BGRA window format");
  extent_ = swapchain.extent;
  bgra_ = swapchain.color_format == vk::Format::eB8G8R8A8Unorm ||
          swapchain.color_format == vk::Format::eB8G8R8A8Srgb;
  // Widened before multiplying, so the product is not computed in 32 bits. 1920x1080 gives 8294400
  // bytes.
  const vk::DeviceSize size = vk::DeviceSize{extent_.width} * extent_.height * 4;
  // Replaces the buffer of an earlier capture, so that one has to be read before recording again.
  host_ = std::make_unique<GpuBuffer>(context_, size, vk::BufferUsageFlagBits::eTransferDst, k_staging_memory,
                                      k_allocation_mapped | k_allocation_host_access_random);
  record_presentable_image_copy(command_buffer, swapchain.images.at(image_index), extent_, host_->buffer,
                                writer);
}

std::vector<std::uint8_t> FrameCapture::rgba() {
  if (!host_) throw std::logic_error("No frame was captured");
  context_.wait_idle();
  const auto* bytes = static_cast<const std::uint8_t*>(host_->mapped);
  std::vector<std::uint8_t> out(bytes, bytes + std::size_t{extent_.width} * extent_.height * 4);
  if (bgra_) {
    // Swaps the first and third byte of each pixel: 10, 20, 30, 255 becomes 30, 20, 10, 255.
    for (std::size_t i = 0; i < out.size(); i += 4) std::swap(out[i], out[i + 2]);
  }
  return out;
}

} // namespace tvl
