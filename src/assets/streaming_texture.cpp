// Streaming textures: the staging buffer, the per-buffer upload fences and the hand-back of their
// images.
#include "assets/streaming_texture.hpp"

#include <utility>

#include <spdlog/spdlog.h>

#include "assets/texture_manager.hpp"
#include "assets/transfer_batch.hpp"
#include "render/deferred_submissions.hpp"
#include "render/deletion_queue.hpp"
#include "render/gpu_buffer.hpp"
#include "render/gpu_image.hpp"
#include "render/vulkan_context.hpp"

namespace tvl {

namespace {

constexpr const char* streaming_fence_timeout = "Failed while waiting for a streamed texture upload";

} // namespace

StreamingTexture::StreamingTexture(VulkanContext& context, TextureManager& manager)
    : context(context), manager(manager) {
  try {
    vk::FenceCreateInfo signalled;
    signalled.flags = vk::FenceCreateFlagBits::eSignaled;
    for (vk::Fence& fence : fences) fence = context.device.createFence(signalled);
    vk::CommandBufferAllocateInfo info;
    info.commandPool = context.command_pool;
    info.level = vk::CommandBufferLevel::ePrimary;
    info.commandBufferCount = 2;
    const std::vector<vk::CommandBuffer> allocated = context.device.allocateCommandBuffers(info);
    commands = {allocated[0], allocated[1]};
  } catch (...) {
    destroy_sync_objects();
    throw;
  }
}

StreamingTexture::~StreamingTexture() {
  if (fences[0] || fences[1]) {
    try {
      wait_for_upload(0);
      wait_for_upload(1);
    } catch (const std::exception& e) {
      spdlog::error("Assets: {}", e.what());
      try {
        context.wait_idle();
      } catch (const std::exception&) {
      }
    }
  }
  images[1].reset();
  images[0].reset();
  staging.reset();
  destroy_sync_objects();
}

void StreamingTexture::destroy_sync_objects() {
  if (commands[0]) context.device.freeCommandBuffers(context.command_pool, commands);
  commands = {};
  for (vk::Fence& fence : fences) {
    if (fence) context.device.destroyFence(fence);
    fence = nullptr;
  }
}

bool StreamingTexture::upload_done(std::uint32_t d) const {
  return !fences[d] || context.device.getFenceStatus(fences[d]) == vk::Result::eSuccess;
}

void StreamingTexture::wait_for_upload(std::uint32_t d) const {
  if (!upload_done(d)) wait_for_transfer(context.device, {&fences[d], 1}, streaming_fence_timeout);
}

void StreamingTexture::release_resources(DeletionQueue& queue) {
  queue.push_buffer(std::move(staging));
  queue.push_image(std::move(images[0]));
  queue.push_image(std::move(images[1]));
  for (const AssetHandle handle : handles)
    if (handle != no_asset) queue.push_image(manager.take_image(handle));
  // Pushed last, so run first (the queue goes newest first): the staging buffer and images go only
  // once the uploads are done, which they are by then in practice, each having been submitted
  // before a frame that the queue's flush follows.
  const vk::Device device = context.device;
  const vk::CommandPool pool = context.command_pool;
  queue.push_callback(
      [device, pool, commands = std::exchange(commands, {}), fences = std::exchange(fences, {})] {
        wait_for_transfer(device, fences, streaming_fence_timeout);
        device.freeCommandBuffers(pool, commands);
        for (const vk::Fence fence : fences) device.destroyFence(fence);
      });
}

void StreamingTexture::release_after_uploads(DeletionQueue& queue) {
  // Destroyed as one when the last holder lets go; by then the queue is past the marker, which
  // comes after the uploads, so their fences have signalled and nothing waits.
  struct Retired {
    DeletionQueue resources;
  };
  auto retired = std::make_shared<Retired>();
  release_resources(retired->resources);
  context.submit_upload(begin_single_time_commands(context.command_pool, context.device), {});
  release_after_gpu_use(context.uploads(), queue, std::move(retired));
}

void StreamingTexture::create_staging_buffer(vk::DeviceSize size) {
  wait_for_upload(0);
  wait_for_upload(1);
  staging.reset();
  staging = std::make_unique<GpuBuffer>(context, size, 2, k_staging_usage, k_staging_memory, 1,
                                        k_staging_allocation);
}

} // namespace tvl
