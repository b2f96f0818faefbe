// A copy of the last picture that held still on screen, shown again by copying.
#include "render/still_frame_cache.hpp"

#include "render/deletion_queue.hpp"
#include "render/image_barrier.hpp"
#include "render/swapchain.hpp"
#include "render/vulkan_context.hpp"

namespace tvl {

namespace {

// Keeps one image of the swapchain's size and format, copies a drawn frame into it, and later
// copies it back into an acquired swapchain image. Storing remakes the image when holds says it no
// longer fits, and leaves it in the transfer source layout that showing expects, so a store has to
// come before any show. Both directions hand the swapchain image back in the present layout. An
// image that is replaced or released goes through a deletion queue, while the destructor destroys
// it at once.
void record_copy(vk::CommandBuffer command_buffer, vk::Image from, vk::Image to, vk::Extent2D extent) {
  vk::ImageCopy region;
  region.srcSubresource = vk::ImageSubresourceLayers{vk::ImageAspectFlagBits::eColor, 0, 0, 1};
  region.dstSubresource = region.srcSubresource;
  region.extent = vk::Extent3D{extent.width, extent.height, 1};
  command_buffer.copyImage(from, vk::ImageLayout::eTransferSrcOptimal, to,
                           vk::ImageLayout::eTransferDstOptimal, region);
}

} // namespace

StillFrameCache::StillFrameCache(VulkanContext& context) : context_(context) {}

StillFrameCache::~StillFrameCache() {
  if (image_) context_.allocator->destroy_image(image_, allocation_);
}

bool StillFrameCache::supports(const Swapchain& swapchain) {
  // Both bits are needed, since storing reads from a swapchain image and showing writes to one;
  // comparing with the full mask rejects a swapchain that has just one of them.
  const vk::ImageUsageFlags both =
      vk::ImageUsageFlagBits::eTransferSrc | vk::ImageUsageFlagBits::eTransferDst;
  return (swapchain.image_usage & both) == both;
}

// Size and format are compared because the copies cover the whole of extent_ and convert nothing.
// After release the null image makes this false.
bool StillFrameCache::holds(const Swapchain& swapchain) const {
  return image_ && extent_ == swapchain.extent && format_ == swapchain.color_format;
}

void StillFrameCache::create(const Swapchain& swapchain) {
  vk::ImageCreateInfo info;
  info.imageType = vk::ImageType::e2D;
  info.format = swapchain.color_format;
  info.extent = vk::Extent3D{swapchain.extent.width, swapchain.extent.height, 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = vk::SampleCountFlagBits::e1;
  info.tiling = vk::ImageTiling::eOptimal;
  info.usage = vk::ImageUsageFlagBits::eTransferSrc | vk::ImageUsageFlagBits::eTransferDst;
  info.sharingMode = vk::SharingMode::eExclusive;
  info.initialLayout = vk::ImageLayout::eUndefined;
  // The size and format are noted after the allocation, so if that throws they keep the empty
  // values and holds does not report a match.
  allocate_image(*context_.allocator, context_.optional_features.memory_priority, info, image_, allocation_,
                 GpuMemoryUsage::gpu_only, 0.5f);
  extent_ = swapchain.extent;
  format_ = swapchain.color_format;
}

void StillFrameCache::release(DeletionQueue& retired) {
  if (!image_) return;
  // The callback captures the allocator pointer and the handles by value, not this, because the
  // members are cleared right below and the cache itself may be gone when it runs. The allocator
  // has to live until then.
  retired.push_callback([allocator = context_.allocator.get(), image = image_, allocation = allocation_] {
    allocator->destroy_image(image, allocation);
  });
  // Clearing the handle passes ownership to the queue: a second release returns early, and the
  // destructor does not destroy the image again.
  image_ = nullptr;
  allocation_ = nullptr;
  extent_ = vk::Extent2D{0, 0};
  format_ = vk::Format::eUndefined;
}

void StillFrameCache::record_store(vk::CommandBuffer command_buffer, const Swapchain& swapchain,
                                   std::uint32_t image_index, DeletionQueue& retired) {
  using Stage = vk::PipelineStageFlagBits2;
  using Access = vk::AccessFlagBits2;
  using Layout = vk::ImageLayout;
  // The old image has to be released before create overwrites its handles, or nothing could
  // destroy it any more.
  if (!holds(swapchain)) {
    release(retired);
    create(swapchain);
  }
  const vk::Image shown = swapchain.images.at(image_index);
  // The frame's render pass left the image in the present layout. The copy waits for the pass's
  // colour writes before it reads them.
  record_color_layout_change(command_buffer, shown, Layout::ePresentSrcKHR, Layout::eTransferSrcOptimal,
                             Stage::eColorAttachmentOutput, Access::eColorAttachmentWrite, Stage::eCopy,
                             Access::eTransferRead);
  // The whole cache is written: what it held is not kept. Earlier frames' copies out of it are
  // done before this one writes.
  record_color_layout_change(command_buffer, image_, Layout::eUndefined, Layout::eTransferDstOptimal,
                             Stage::eCopy, Access::eNone, Stage::eCopy, Access::eTransferWrite);
  record_copy(command_buffer, shown, image_, extent_);
  // A frame capture recorded next starts from the pass's stage, and chains on from here.
  record_color_layout_change(command_buffer, shown, Layout::eTransferSrcOptimal, Layout::ePresentSrcKHR,
                             Stage::eCopy, Access::eNone, Stage::eColorAttachmentOutput, Access::eNone);
  // The cache rests in the transfer source layout between frames, with its contents visible to
  // later copies, so record_show needs no barrier on it.
  record_color_layout_change(command_buffer, image_, Layout::eTransferDstOptimal, Layout::eTransferSrcOptimal,
                             Stage::eCopy, Access::eTransferWrite, Stage::eCopy, Access::eTransferRead);
}

// The caller has to check holds for this swapchain first. Neither the cache image nor its size is
// tested here, and the copy uses the cache's own extent for both images.
void StillFrameCache::record_show(vk::CommandBuffer command_buffer, const Swapchain& swapchain,
                                  std::uint32_t image_index) const {
  using Stage = vk::PipelineStageFlagBits2;
  using Access = vk::AccessFlagBits2;
  using Layout = vk::ImageLayout;
  const vk::Image shown = swapchain.images.at(image_index);
  // The acquired image's old contents are not needed. After the acquire's wait, which is at the
  // colour output stage.
  record_color_layout_change(command_buffer, shown, Layout::eUndefined, Layout::eTransferDstOptimal,
                             Stage::eColorAttachmentOutput, Access::eNone, Stage::eCopy,
                             Access::eTransferWrite);
  record_copy(command_buffer, image_, shown, extent_);
  // A frame capture recorded next chains on from the copy stage.
  record_color_layout_change(command_buffer, shown, Layout::eTransferDstOptimal, Layout::ePresentSrcKHR,
                             Stage::eCopy, Access::eTransferWrite, Stage::eCopy, Access::eNone);
}

} // namespace tvl
