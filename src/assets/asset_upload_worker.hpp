// AssetUploadWorker: the program's one background GPU thread. It takes the asset loader's requests
// in order, reads and converts their groups and uploads them through the transfer queue.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "render/physical_device_list.hpp"

namespace tvl {

class AssetLoader;
class GpuBuffer;
class SamplerCache;
class VulkanContext;
struct AssetLoadRequest;
struct AssetLoadResult;
struct UploadPhase;

class AssetUploadWorker {
public:
  AssetUploadWorker(AssetLoader& owner, VulkanContext& context, SamplerCache& samplers);
  // Stops and joins a running thread, then destroys the fences and the semaphore.
  ~AssetUploadWorker();
  AssetUploadWorker(const AssetUploadWorker&) = delete;
  AssetUploadWorker& operator=(const AssetUploadWorker&) = delete;

  // Does nothing while running; a failed thread creation throws std::system_error.
  void start();
  void request_stop();
  // Called after a request is queued; never lost.
  void wake();
  void join();

  // Upload thread. Any failure throws; what was submitted is waited for before it is freed.
  std::unique_ptr<AssetLoadResult> process_request(AssetLoadRequest& request);
  void reset_fences();
  void finish_images(AssetLoadResult& result, std::size_t group_count);

private:
  void run();
  void create_sync_objects();
  void upload_textures(AssetLoadResult& result, std::vector<std::unique_ptr<GpuBuffer>>& staging);
  void upload_models(AssetLoadResult& result, std::vector<std::unique_ptr<GpuBuffer>>& staging);
  // Submits the phase's transfer commands with fence `fence` and, on a transfer queue of its own,
  // the acquire commands with fence `fence + 1`; waits for both and frees the command buffers.
  void submit_phase(UploadPhase& phase, std::size_t fence, std::uint64_t acquire_stage,
                    const char* timeout_message,
                    const std::function<void(vk::CommandBuffer)>& record_acquire);
  // After a failed request: a semaphore signalled by a transfer whose acquire never ran is
  // replaced, so the next transfer can signal it again.
  void recover_semaphore();

  AssetLoader& owner_;
  VulkanContext& context_;
  SamplerCache& samplers_;
  const QueueFamilyIndices families_;
  // The upload thread; started and joined by the main thread.
  std::thread thread_;
  // Guards running_ and the wait for work.
  std::mutex mutex_;
  std::condition_variable wake_;
  // 0 texture transfer, 1 texture acquire, 2 model transfer, 3 model acquire. Made and used by the
  // upload thread, destroyed by the destructor after the join.
  std::array<vk::Fence, 4> fences_{};
  vk::Semaphore transfer_done_;
  // Upload thread only: transfer_done_ is signalled and no acquire submission has waited on it.
  bool semaphore_signalled_ = false;
  // The transfer queue is the graphics queue. Otherwise, same queue family or not, every phase
  // hands over through transfer_done_ and a graphics submission waiting on it (with acquire
  // barriers, which are plain barriers within one family).
  const bool same_queue_;
  // Guarded by mutex_ (start writes it before the thread exists).
  bool running_ = false;
};

} // namespace tvl
