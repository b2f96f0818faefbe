// DeletionQueue and DeletionQueues: GPU resources and clean-up callbacks destroyed later, newest
// first, once no frame in flight can still use them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

#include "render/gpu_buffer.hpp"

namespace tvl {

class GpuImage;
class GpuModel;
class SwapchainManager;

class DeletionQueue {
public:
  DeletionQueue();
  ~DeletionQueue();
  DeletionQueue(const DeletionQueue&) = delete;
  DeletionQueue& operator=(const DeletionQueue&) = delete;

  // Null pointers and empty callables are dropped without taking a stamp.
  void push_buffer(std::unique_ptr<GpuBuffer> buffer);
  void push_image(std::unique_ptr<GpuImage> image);
  void push_callback(std::function<void()> callback);
  void push_buffers(std::unique_ptr<GpuBuffer>* buffers, size_t count);
  void push_images(std::unique_ptr<GpuImage>* images, size_t count);
  // Moves each model's vertex buffer, then its index buffer, out of the model (leaving them null).
  void push_model_buffers(GpuModel* const* models, size_t count);

  // Destroys every entry in exact reverse order of pushing, whatever its kind. A callback that
  // raises leaves itself and every older entry queued.
  void flush();

  bool empty() const { return counter == 0; }

  int32_t counter = 0;
  std::deque<std::pair<int32_t, std::unique_ptr<GpuBuffer>>> buffers;
  std::deque<std::pair<int32_t, std::unique_ptr<GpuImage>>> images;
  std::deque<std::pair<int32_t, std::function<void()>>> callbacks;
};

class DeletionQueues {
public:
  explicit DeletionQueues(SwapchainManager* swapchain_manager);
  ~DeletionQueues();

  // Where a resource released while frame current_frame_index is prepared goes: the other
  // slot's queue, flushed after that slot's fence has been waited for.
  DeletionQueue& for_release(uint32_t current_frame_index) { return frames[1 - (current_frame_index & 1)]; }
  // The same for the swapchain manager's current frame (frame 0 without a swapchain manager).
  DeletionQueue& release_queue();
  // frames[0], frames[1], then shared.
  void flush_all();
  // For a step that draws no frame (a minimised window, a run that only steps the games): frees
  // both frame slots' releases once the GPU has finished every frame submitted, without waiting.
  // Drawn frames free them one slot at a time after its fence; without drawing nothing would.
  void flush_finished();

  SwapchainManager* swapchain_manager = nullptr;
  DeletionQueue shared;
  std::array<DeletionQueue, 2> frames;
};

} // namespace tvl
