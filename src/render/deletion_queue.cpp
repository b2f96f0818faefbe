// Deferred destruction of GPU resources in reverse order of release.
#include "render/deletion_queue.hpp"

#include "assets/gpu_model.hpp"
#include "render/gpu_image.hpp"
#include "render/swapchain_manager.hpp"

namespace tvl {

// Keeps buffers, images and callbacks in three lists but numbers them from one shared counter, so
// that a flush can merge the lists back into a single newest-first order. DeletionQueues holds one
// such queue per frame slot and a shared one, and picks the slot by frame index. The constructor
// and destructor are defined here because the header only forward-declares GpuImage, which must be
// complete to be destroyed.
DeletionQueue::DeletionQueue() = default;

DeletionQueue::~DeletionQueue() { flush(); }

void DeletionQueue::push_buffer(std::unique_ptr<GpuBuffer> buffer) {
  if (!buffer) return;
  buffers.emplace_back(counter++, std::move(buffer));
}

void DeletionQueue::push_image(std::unique_ptr<GpuImage> image) {
  if (!image) return;
  images.emplace_back(counter++, std::move(image));
}

void DeletionQueue::push_callback(std::function<void()> callback) {
  if (!callback) return;
  callbacks.emplace_back(counter++, std::move(callback));
}

void DeletionQueue::push_buffers(std::unique_ptr<GpuBuffer>* list, size_t count) {
  // Leaves the caller's slots null; slots that were already null are skipped.
  for (size_t i = 0; i < count; ++i) push_buffer(std::move(list[i]));
}

void DeletionQueue::push_images(std::unique_ptr<GpuImage>* list, size_t count) {
  for (size_t i = 0; i < count; ++i) push_image(std::move(list[i]));
}

void DeletionQueue::push_model_buffers(GpuModel* const* models, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (models[i] == nullptr) continue;
    push_buffer(std::move(models[i]->vertex_buffer));
    push_buffer(std::move(models[i]->index_buffer));
  }
}

void DeletionQueue::flush() {
  if (buffers.empty() && images.empty() && callbacks.empty()) return;
  // Counts down through the stamps; each list's newest entry is at its back, so only the backs
  // need comparing. With buffer 0, image 1 and callback 2, the callback runs first, then the image
  // goes, then the buffer.
  for (int32_t stamp = counter - 1; stamp >= 0; --stamp) {
    if (!buffers.empty() && buffers.back().first == stamp) {
      buffers.pop_back();
    } else if (!images.empty() && images.back().first == stamp) {
      images.pop_back();
    } else if (!callbacks.empty() && callbacks.back().first == stamp) {
      // Called before removal: if it raises, it stays queued with everything older.
      callbacks.back().second();
      callbacks.pop_back();
    }
  }
  // Reached only when every entry is gone. After a throwing callback the counter keeps its value,
  // so new entries still get higher stamps than those left, and the next flush passes over the
  // used ones.
  counter = 0;
}

DeletionQueues::DeletionQueues(SwapchainManager* swapchain_manager) : swapchain_manager(swapchain_manager) {}

DeletionQueues::~DeletionQueues() {
  frames[1].flush();
  frames[0].flush();
  shared.flush();
}

DeletionQueue& DeletionQueues::release_queue() {
  // Frame index 0 selects frames[1] and index 1 selects frames[0].
  return for_release(swapchain_manager ? swapchain_manager->frame_index : 0);
}

void DeletionQueues::flush_finished() {
  if (frames[0].empty() && frames[1].empty()) return;
  // Without a swapchain manager there are no frames to ask about, so both queues are flushed
  // straight away.
  if (swapchain_manager && !swapchain_manager->frames_finished()) return;
  frames[0].flush();
  frames[1].flush();
}

void DeletionQueues::flush_all() {
  frames[0].flush();
  frames[1].flush();
  shared.flush();
}

} // namespace tvl
