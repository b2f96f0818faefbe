// GpuQueue and LockedGpuQueue: one device queue and its four operations, optionally serialised;
// the submission of one command buffer on it.
#pragma once

#include <initializer_list>
#include <mutex>

#include <vulkan/vulkan.hpp>

namespace tvl {

// A queue used by one thread only (a transfer queue of its own).
class GpuQueue {
public:
  explicit GpuQueue(vk::Queue queue) : queue(queue) {}
  virtual ~GpuQueue() = default;
  GpuQueue(const GpuQueue&) = delete;
  GpuQueue& operator=(const GpuQueue&) = delete;

  virtual void submit2(const vk::SubmitInfo2& info, vk::Fence fence);
  virtual void submit(const vk::SubmitInfo& info, vk::Fence fence);
  virtual void wait_idle();
  // Returns eSuccess or eSuboptimalKHR; everything else (out-of-date included) raises.
  virtual vk::Result present(const vk::PresentInfoKHR& info);
  // Keeps other threads off the queue while the lock lives; nothing to hold for a queue that
  // only one thread uses. With try_to_lock the lock may come back without ownership.
  virtual std::unique_lock<std::mutex> hold() { return {}; }
  virtual std::unique_lock<std::mutex> hold(std::try_to_lock_t) { return {}; }

  vk::Queue queue;
};

// The graphics queue: shared by the main thread and the asset upload thread.
class LockedGpuQueue final : public GpuQueue {
public:
  explicit LockedGpuQueue(vk::Queue queue) : GpuQueue(queue) {}
  ~LockedGpuQueue() override = default;

  void submit2(const vk::SubmitInfo2& info, vk::Fence fence) override;
  void submit(const vk::SubmitInfo& info, vk::Fence fence) override;
  void wait_idle() override;
  vk::Result present(const vk::PresentInfoKHR& info) override;
  std::unique_lock<std::mutex> hold() override { return std::unique_lock(mutex); }
  std::unique_lock<std::mutex> hold(std::try_to_lock_t) override {
    return std::unique_lock(mutex, std::try_to_lock);
  }

private:
  // Held for exactly one operation; taken by every thread that uses this queue.
  std::mutex mutex;
};

// Ends command_buffer and submits it alone on queue, after wait_semaphore (when given) has
// signalled for wait_stages; fence (when given) signals once it is done. Returns at once.
void submit_commands(GpuQueue& queue, vk::CommandBuffer command_buffer, vk::Fence fence,
                     vk::Semaphore wait_semaphore = {}, vk::PipelineStageFlags2 wait_stages = {});
// The same with a fence of its own, returned for the caller to wait on or keep and destroy. When
// the submission fails the fence is gone and nothing of the command buffer's runs.
vk::Fence submit_commands_fenced(vk::Device device, GpuQueue& queue, vk::CommandBuffer command_buffer);

// vkDeviceWaitIdle with every given queue held: the call needs all of the device's queues kept
// from other threads. Queues named twice are held once; the locks are taken in the given order.
void wait_device_idle(vk::Device device, std::initializer_list<GpuQueue*> queues);

} // namespace tvl
