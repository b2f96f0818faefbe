// Queue operations with Vulkan-Hpp error reporting, their locked variants, and one command
// buffer's submission.
#include "render/gpu_queue.hpp"

#include <algorithm>
#include <vector>

#include "platform/frame_stalls.hpp"

namespace tvl {

// Wraps the queue calls of Vulkan so that a failing result raises a Vulkan-Hpp exception, and
// builds single command buffer submissions on top. The locked variants take a mutex around the
// same base operations, letting several threads share one queue. Submissions go through the
// virtual submit2, so they are serialised whenever the queue passed in is a locked one, and
// wait_device_idle holds the queues' locks during its wait.
void GpuQueue::submit2(const vk::SubmitInfo2& info, vk::Fence fence) {
  const VkSubmitInfo2& raw = info;
  vk::resultCheck(static_cast<vk::Result>(VULKAN_HPP_DEFAULT_DISPATCHER.vkQueueSubmit2(
                      static_cast<VkQueue>(queue), 1, &raw, static_cast<VkFence>(fence))),
                  "vk::Queue::submit2");
}

void GpuQueue::submit(const vk::SubmitInfo& info, vk::Fence fence) {
  const VkSubmitInfo& raw = info;
  vk::resultCheck(static_cast<vk::Result>(VULKAN_HPP_DEFAULT_DISPATCHER.vkQueueSubmit(
                      static_cast<VkQueue>(queue), 1, &raw, static_cast<VkFence>(fence))),
                  "vk::Queue::submit");
}

void GpuQueue::wait_idle() {
  platform::note_gpu_wait("queue idle");
  vk::resultCheck(
      static_cast<vk::Result>(VULKAN_HPP_DEFAULT_DISPATCHER.vkQueueWaitIdle(static_cast<VkQueue>(queue))),
      "vk::Queue::waitIdle");
}

vk::Result GpuQueue::present(const vk::PresentInfoKHR& info) {
  const VkPresentInfoKHR& raw = info;
  const auto result = static_cast<vk::Result>(
      VULKAN_HPP_DEFAULT_DISPATCHER.vkQueuePresentKHR(static_cast<VkQueue>(queue), &raw));
  // A suboptimal swapchain has still presented the image, so that result goes back to the caller
  // instead of raising.
  vk::resultCheck(result, "vk::Queue::presentKHR", {vk::Result::eSuccess, vk::Result::eSuboptimalKHR});
  return result;
}

void LockedGpuQueue::submit2(const vk::SubmitInfo2& info, vk::Fence fence) {
  std::lock_guard lock(mutex);
  // The qualified name calls the base version directly; a plain submit2 would dispatch back here
  // and lock the mutex a second time.
  GpuQueue::submit2(info, fence);
}

void LockedGpuQueue::submit(const vk::SubmitInfo& info, vk::Fence fence) {
  std::lock_guard lock(mutex);
  GpuQueue::submit(info, fence);
}

void LockedGpuQueue::wait_idle() {
  std::lock_guard lock(mutex);
  GpuQueue::wait_idle();
}

vk::Result LockedGpuQueue::present(const vk::PresentInfoKHR& info) {
  std::lock_guard lock(mutex);
  return GpuQueue::present(info);
}

namespace {

// Expects a command buffer that has been ended. The info structs are locals linked by pointer,
// which is enough because Vulkan reads them only during the call.
void submit_ended(GpuQueue& queue, vk::CommandBuffer command_buffer, vk::Fence fence,
                  vk::Semaphore wait_semaphore, vk::PipelineStageFlags2 wait_stages) {
  vk::CommandBufferSubmitInfo cb_info;
  cb_info.commandBuffer = command_buffer;
  vk::SemaphoreSubmitInfo wait_info;
  wait_info.semaphore = wait_semaphore;
  wait_info.stageMask = wait_stages;
  vk::SubmitInfo2 info;
  // A null semaphore must not be listed as a wait, so the count then stays 0 and wait_stages has
  // no effect.
  if (wait_semaphore) {
    info.waitSemaphoreInfoCount = 1;
    info.pWaitSemaphoreInfos = &wait_info;
  }
  info.commandBufferInfoCount = 1;
  info.pCommandBufferInfos = &cb_info;
  queue.submit2(info, fence);
}

} // namespace

void submit_commands(GpuQueue& queue, vk::CommandBuffer command_buffer, vk::Fence fence,
                     vk::Semaphore wait_semaphore, vk::PipelineStageFlags2 wait_stages) {
  command_buffer.end();
  submit_ended(queue, command_buffer, fence, wait_semaphore, wait_stages);
}

vk::Fence submit_commands_fenced(vk::Device device, GpuQueue& queue, vk::CommandBuffer command_buffer) {
  // Ended before the fence exists, so if ending fails there is no fence to clean up.
  command_buffer.end();
  const vk::Fence fence = device.createFence(vk::FenceCreateInfo{});
  try {
    submit_ended(queue, command_buffer, fence, {}, {});
  } catch (...) {
    // Never submitted: nothing will signal it.
    device.destroyFence(fence);
    throw;
  }
  return fence;
}

void wait_device_idle(vk::Device device, std::initializer_list<GpuQueue*> queues) {
  std::vector<GpuQueue*> seen;
  std::vector<std::unique_lock<std::mutex>> held;
  for (GpuQueue* queue : queues) {
    // Skips null entries and repeats. Locking the same std::mutex twice on one thread is undefined
    // and would typically deadlock, so each queue is held once.
    if (queue == nullptr || std::find(seen.begin(), seen.end(), queue) != seen.end()) continue;
    seen.push_back(queue);
    // The locks stay in this vector until the function returns, so they cover the whole wait. The
    // calling thread must not already hold any of these queues.
    held.push_back(queue->hold());
  }
  platform::note_gpu_wait("device idle");
  vk::resultCheck(
      static_cast<vk::Result>(VULKAN_HPP_DEFAULT_DISPATCHER.vkDeviceWaitIdle(static_cast<VkDevice>(device))),
      "vk::Device::waitIdle");
}

} // namespace tvl
