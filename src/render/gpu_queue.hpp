// GpuQueue and LockedGpuQueue: one device queue and its four operations, optionally serialised.
#pragma once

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

private:
  // Held for exactly one operation; taken by every thread that uses this queue.
  std::mutex mutex;
};

} // namespace tvl
