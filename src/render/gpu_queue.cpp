// Queue operations with Vulkan-Hpp error reporting, and their locked variants.
#include "render/gpu_queue.hpp"

#include <algorithm>
#include <vector>

namespace tvl {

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
  vk::resultCheck(
      static_cast<vk::Result>(VULKAN_HPP_DEFAULT_DISPATCHER.vkQueueWaitIdle(static_cast<VkQueue>(queue))),
      "vk::Queue::waitIdle");
}

vk::Result GpuQueue::present(const vk::PresentInfoKHR& info) {
  const VkPresentInfoKHR& raw = info;
  const auto result = static_cast<vk::Result>(
      VULKAN_HPP_DEFAULT_DISPATCHER.vkQueuePresentKHR(static_cast<VkQueue>(queue), &raw));
  vk::resultCheck(result, "vk::Queue::presentKHR", {vk::Result::eSuccess, vk::Result::eSuboptimalKHR});
  return result;
}

void LockedGpuQueue::submit2(const vk::SubmitInfo2& info, vk::Fence fence) {
  std::lock_guard lock(mutex);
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

void wait_device_idle(vk::Device device, std::initializer_list<GpuQueue*> queues) {
  std::vector<GpuQueue*> seen;
  std::vector<std::unique_lock<std::mutex>> held;
  for (GpuQueue* queue : queues) {
    if (queue == nullptr || std::find(seen.begin(), seen.end(), queue) != seen.end()) continue;
    seen.push_back(queue);
    held.push_back(queue->hold());
  }
  vk::resultCheck(
      static_cast<vk::Result>(VULKAN_HPP_DEFAULT_DISPATCHER.vkDeviceWaitIdle(static_cast<VkDevice>(device))),
      "vk::Device::waitIdle");
}

} // namespace tvl
