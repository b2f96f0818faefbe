// Batched barriers, fence waits and the guards of the asset uploads.
#include "assets/transfer_batch.hpp"

#include <algorithm>
#include <cstdint>

#include <spdlog/spdlog.h>

#include "render/deferred_submissions.hpp"
#include "render/vulkan_context.hpp"

namespace tvl {

// Records image or buffer barriers as one batch each, and ties fences and command buffers to
// scopes so that an upload cut short by an exception still waits for the GPU. Both
// PendingFences::wait and its destructor go through wait_for_transfer. submit_and_wait shows the
// order the guards rely on: the command buffer guard outlives the pending fences, so the wait
// comes before the free.
void record_barriers(vk::CommandBuffer command_buffer, const std::vector<vk::ImageMemoryBarrier2>& barriers) {
  vk::DependencyInfo dependency;
  dependency.imageMemoryBarrierCount = static_cast<uint32_t>(barriers.size());
  dependency.pImageMemoryBarriers = barriers.data();
  command_buffer.pipelineBarrier2(dependency);
}

void record_barriers(vk::CommandBuffer command_buffer,
                     const std::vector<vk::BufferMemoryBarrier2>& barriers) {
  vk::DependencyInfo dependency;
  dependency.bufferMemoryBarrierCount = static_cast<uint32_t>(barriers.size());
  dependency.pBufferMemoryBarriers = barriers.data();
  command_buffer.pipelineBarrier2(dependency);
}

void wait_for_transfer(vk::Device device, std::span<const vk::Fence> fences, const char* timeout_message) {
  if (fences.empty()) return;
  // Fences already signalled (a release run after the frames that followed the upload) cost no wait.
  if (std::all_of(fences.begin(), fences.end(),
                  [device](vk::Fence f) { return device.getFenceStatus(f) == vk::Result::eSuccess; }))
    return;
  // Reached only when some fence is still unsignalled, so waits that cost nothing are not counted.
  count_upload_host_wait(timeout_message);
  const vk::Result result = device.waitForFences(fences, VK_TRUE, UINT64_MAX);
  // Vulkan-Hpp returns eTimeout as an ordinary result instead of throwing it, so it is turned into
  // an exception here.
  if (result == vk::Result::eTimeout) throw vk::SystemError(vk::make_error_code(result), timeout_message);
}

PendingFences::~PendingFences() {
  if (fences_.empty()) return;
  // An exception leaving a destructor would end the program, so the failure is only logged.
  try {
    wait_for_transfer(device_, fences_, "Failed while waiting for abandoned transfers");
  } catch (const std::exception& e) {
    spdlog::error("Assets: {}", e.what());
  }
}

void PendingFences::wait(const char* timeout_message) {
  wait_for_transfer(device_, fences_, timeout_message);
  // Skipped when the wait throws: the fences then stay pending and the destructor waits for them
  // again.
  fences_.clear();
}

CommandBufferGuard::~CommandBufferGuard() { reset(); }

void CommandBufferGuard::reset(vk::CommandBuffer next) {
  if (command_buffer_) device_.freeCommandBuffers(pool_, command_buffer_);
  command_buffer_ = next;
}

void submit_and_wait(VulkanContext& context, CommandBufferGuard& commands, vk::Fence fence,
                     const char* timeout_message) {
  {
    PendingFences pending(context.device);
    context.submit_single_time_commands(commands.get(), fence, nullptr, 0);
    // Added only after the submit returned. Had the submit thrown, nothing would signal the fence
    // and the destructor would wait for it without end.
    pending.add(fence);
    pending.wait(timeout_message);
  }
  // Vulkan forbids freeing a command buffer that is still executing; the wait above has ended
  // that.
  commands.reset();
}

} // namespace tvl
