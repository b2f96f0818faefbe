// DeferredSubmissions: one-time graphics-queue uploads that the main thread submits without
// waiting, and what they read (staging buffers) kept alive until their fences say they are done.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <vulkan/vulkan.hpp>

namespace tvl {

class DeletionQueue;
class GpuQueue;

// Main thread only. An upload submitted here lands on the graphics queue ahead of the frame that
// first reads it, so queue order and the upload's own barriers make it visible to that frame; the
// host never needs to wait for it.
class DeferredSubmissions {
public:
  DeferredSubmissions(vk::Device device, vk::CommandPool pool);
  // Waits for nothing: the owner has made the device idle first (VulkanContext's destructor).
  ~DeferredSubmissions();
  DeferredSubmissions(const DeferredSubmissions&) = delete;
  DeferredSubmissions& operator=(const DeferredSubmissions&) = delete;

  // Ends command_buffer (allocated from the pool), submits it on queue with a fence of its own
  // and keeps it, and keep, until the fence has signalled. Frees finished ones first.
  void submit(GpuQueue& queue, vk::CommandBuffer command_buffer, std::vector<std::shared_ptr<void>> keep);
  // Resources that a pending upload may still write, or that frames submitted before it may still
  // read: kept until every submission made so far is done. False (nothing taken) when no upload is
  // pending, so the caller's own deletion queue applies.
  bool keep_until_pending_done(std::shared_ptr<void> keep);
  // Frees the command buffers and kept resources of every upload whose fence has signalled; never
  // waits. A fence signals only after all earlier work of its queue, so they are freed in order.
  void collect();
  // After the device is idle: everything goes.
  void release_all();
  std::size_t pending() const { return entries_.size(); }

private:
  struct Entry {
    vk::Fence fence;
    vk::CommandBuffer command_buffer;
    std::vector<std::shared_ptr<void>> keep;
  };
  void release(Entry& entry);

  vk::Device device_;
  vk::CommandPool pool_;
  // Oldest first.
  std::vector<Entry> entries_;
};

// Hands a resource that frames in flight may still use to queue (a frame slot's deletion queue)
// and, while uploads are pending (one may write it), to the newest of them as well: it is destroyed
// once both are done with it.
void release_after_gpu_use(DeferredSubmissions& uploads, DeletionQueue& queue,
                           std::shared_ptr<void> resource);

// Host waits for GPU work made by the program's uploads and one-time commands, counted since the
// process started, so a test can tell that a frame path waits for none.
std::uint64_t upload_host_waits();
void count_upload_host_wait(std::string_view what = "upload fence");

} // namespace tvl
