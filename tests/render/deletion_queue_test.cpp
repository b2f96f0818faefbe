// Deletion queues: reverse order across kinds, stamps, model buffers, and release only after
// the frames that used a resource.
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "assets/gpu_model.hpp"
#include "render/deletion_queue.hpp"
#include "core/settings_records.hpp"
#include "render/gpu_image.hpp"
#include "render/swapchain.hpp"
#include "render/swapchain_manager.hpp"
#include "render_test_support.hpp"

namespace tvl {
namespace {

using test::GpuTest;

class DeletionQueueTest : public GpuTest {
protected:
  std::unique_ptr<GpuBuffer> buffer(vk::DeviceSize size = 64) {
    return std::make_unique<GpuBuffer>(*context, size, k_staging_usage, k_staging_memory,
                                       k_staging_allocation);
  }
};

TEST_F(DeletionQueueTest, FlushesNewestFirstAcrossKinds) {
  DeletionQueue queue;
  std::vector<std::string> seen;
  // A, F, B, C: buffer, callback, image, buffer. The callback sees what is left when it runs.
  queue.push_buffer(buffer());
  queue.push_callback([&] {
    seen.push_back("F buffers=" + std::to_string(queue.buffers.size()) +
                   " images=" + std::to_string(queue.images.size()));
  });
  queue.push_image(std::make_unique<GpuImage>(*context));
  queue.push_buffer(buffer());
  EXPECT_EQ(queue.counter, 4);
  EXPECT_EQ(queue.buffers.front().first, 0);
  EXPECT_EQ(queue.callbacks.front().first, 1);
  EXPECT_EQ(queue.images.front().first, 2);
  EXPECT_EQ(queue.buffers.back().first, 3);
  queue.flush();
  EXPECT_EQ(seen, std::vector<std::string>{"F buffers=1 images=0"});
  EXPECT_EQ(queue.counter, 0);
  EXPECT_TRUE(queue.buffers.empty());

  queue.flush();
  EXPECT_EQ(queue.counter, 0) << "flushing an empty queue does nothing";
}

TEST_F(DeletionQueueTest, NullsTakeNoStampAndModelsGiveBothBuffers) {
  DeletionQueue queue;
  queue.push_buffer(buffer());
  queue.push_buffer(nullptr);
  queue.push_callback({});
  queue.push_image(nullptr);
  queue.push_buffer(buffer());
  EXPECT_EQ(queue.counter, 2);
  EXPECT_EQ(queue.buffers.back().first, 1);

  GpuModel full(*context);
  full.vertex_buffer = buffer();
  full.index_buffer = buffer();
  GpuModel no_index(*context);
  no_index.vertex_buffer = buffer();
  GpuModel* models[] = {&full, &no_index};
  queue.push_model_buffers(models, 2);
  EXPECT_EQ(queue.counter, 5);
  EXPECT_FALSE(full.vertex_buffer);
  EXPECT_FALSE(full.index_buffer);
  EXPECT_FALSE(no_index.vertex_buffer);

  std::unique_ptr<GpuBuffer> list[] = {buffer(), nullptr, buffer()};
  queue.push_buffers(list, 3);
  EXPECT_EQ(queue.counter, 7);
}

TEST_F(DeletionQueueTest, RaisingCallbackKeepsItselfAndOlderEntries) {
  DeletionQueue queue;
  int calls = 0;
  queue.push_buffer(buffer());
  queue.push_callback([&] {
    ++calls;
    throw std::runtime_error("boom");
  });
  queue.push_buffer(buffer());
  EXPECT_THROW(queue.flush(), std::runtime_error);
  EXPECT_EQ(queue.counter, 3);
  EXPECT_EQ(queue.buffers.size(), 1u);
  EXPECT_EQ(queue.callbacks.size(), 1u);
  queue.callbacks.clear(); // drop the thrower so the destructor can flush the rest
  queue.flush();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(queue.buffers.empty());
}

TEST(DeletionQueues, ReleasesGoToTheOtherFramesQueue) {
  DeletionQueues queues(nullptr);
  int released = 0;
  queues.for_release(0).push_callback([&] { ++released; });
  EXPECT_EQ(queues.frames[1].counter, 1);
  queues.for_release(1).push_callback([&] { ++released; });
  EXPECT_EQ(queues.frames[0].counter, 1);
  EXPECT_EQ(&queues.for_release(0), &queues.frames[1]);
  queues.flush_all();
  EXPECT_EQ(released, 2);
}

TEST_F(DeletionQueueTest, FlushAllOrderAndCallbacksRunOnce) {
  std::vector<std::string> order;
  {
    DeletionQueues queues(nullptr);
    queues.shared.push_callback([&] { order.push_back("shared"); });
    queues.frames[1].push_callback([&] { order.push_back("frame1"); });
    queues.frames[0].push_callback([&] { order.push_back("frame0"); });
    queues.flush_all();
    EXPECT_EQ(order, (std::vector<std::string>{"frame0", "frame1", "shared"}));
    order.clear();
    queues.frames[0].push_callback([&] { order.push_back("late0"); });
    queues.shared.push_callback([&] { order.push_back("late-shared"); });
    queues.frames[1].push_callback([&] { order.push_back("late1"); });
  }
  // The destructor flushes frames[1], frames[0], then shared; the earlier ones never again.
  EXPECT_EQ(order, (std::vector<std::string>{"late1", "late0", "late-shared"}));
}

// Two frames in flight as the main loop runs them: a buffer the GPU reads in frame n is released
// while frame n is prepared, and must survive until the loop has waited for frame n's fence.
TEST_F(DeletionQueueTest, ReleasedResourceOutlivesTheFramesThatUsedIt) {
  DeletionQueues queues(nullptr);
  std::array<vk::Fence, 2> fences;
  vk::FenceCreateInfo signalled;
  signalled.flags = vk::FenceCreateFlagBits::eSignaled;
  for (auto& fence : fences) fence = context->device.createFence(signalled);
  GpuBuffer target(*context, 1 << 16, vk::BufferUsageFlagBits::eTransferDst,
                   vk::MemoryPropertyFlagBits::eDeviceLocal, 0);

  bool destroyed = false;
  int destroyed_at_frame = -1;
  uint32_t frame_index = 0;
  for (int frame = 0; frame < 4; ++frame) {
    // begin_frame: wait for this slot's previous submission.
    ASSERT_EQ(context->device.waitForFences(fences[frame_index], VK_TRUE, UINT64_MAX), vk::Result::eSuccess);
    context->device.resetFences(fences[frame_index]);
    auto cb = begin_single_time_commands(context->command_pool, context->device);
    if (frame == 1) {
      // The frame reads a buffer and releases it while it is still prepared.
      auto source = std::make_unique<GpuBuffer>(*context, 1 << 16, k_staging_usage, k_staging_memory,
                                                k_staging_allocation);
      cb.copyBuffer(source->buffer, target.buffer, vk::BufferCopy{0, 0, 1 << 16});
      queues.for_release(frame_index).push_buffer(std::move(source));
      queues.for_release(frame_index).push_callback([&, frame] {
        destroyed = true;
        destroyed_at_frame = frame;
        // By now the frame that used it has finished on the GPU.
        EXPECT_EQ(context->device.getFenceStatus(fences[1]), vk::Result::eSuccess);
      });
    }
    context->submit_single_time_commands(cb, fences[frame_index], nullptr, 0);
    // The command buffer is freed once its fence signals, at this slot's next begin_frame;
    // here simply after the wait below (the pool is transient).
    ASSERT_EQ(context->device.waitForFences(fences[frame_index], VK_TRUE, UINT64_MAX), vk::Result::eSuccess);
    free_command_buffer(context->command_pool, context->device, cb);
    // end_frame switches slots; the loop flushes the queue of the frame it just submitted.
    const uint32_t submitted = frame_index;
    frame_index = 1 - frame_index;
    EXPECT_FALSE(destroyed && destroyed_at_frame != 1);
    queues.frames[submitted].flush();
    if (frame == 1) {
      EXPECT_FALSE(destroyed) << "released in frame 1, still queued when frame 1 ends";
    }
    if (frame == 2) {
      EXPECT_TRUE(destroyed) << "gone at the end of the next frame that renders";
    }
  }
  for (auto fence : fences) context->device.destroyFence(fence);
}

// The same with the real frames in flight: a staging buffer that frame 1 copies from is released
// while frame 1 is recorded and goes away at the end of frame 2. Destroying it any earlier would
// be reported by the validation layer (a buffer destroyed while a submission still uses it).
TEST_F(DeletionQueueTest, WithTheSwapchainManagerReleasesAfterTheFrameCompletes) {
  SDL_ShowWindow(window);
  uint8_t resized = 0;
  DisplaySettings display;
  display.msaa_samples = 1;
  SwapchainManager manager(window, &resized, *context, display);
  DeletionQueues queues(&manager);
  GpuBuffer target(*context, 1 << 16, vk::BufferUsageFlagBits::eTransferDst,
                   vk::MemoryPropertyFlagBits::eDeviceLocal, 0);
  bool destroyed = false;
  int rendered = 0;
  for (int attempt = 0; attempt < 10 && rendered < 4; ++attempt) {
    vk::CommandBuffer cb;
    manager.begin_frame(cb);
    if (!cb) continue;
    const uint32_t frame = manager.frame_index;
    if (rendered == 1) {
      auto source = std::make_unique<GpuBuffer>(*context, 1 << 16, k_staging_usage, k_staging_memory,
                                                k_staging_allocation);
      cb.copyBuffer(source->buffer, target.buffer, vk::BufferCopy{0, 0, 1 << 16});
      DeletionQueue& release = queues.release_queue();
      EXPECT_EQ(&release, &queues.frames[1 - frame]);
      release.push_buffer(std::move(source));
      release.push_callback([&] { destroyed = true; });
    }
    manager.swapchain->begin_render_pass(manager.image_index, cb);
    manager.swapchain->end_render_pass(cb);
    manager.end_frame();
    EXPECT_NE(manager.frame_index, frame);
    queues.frames[frame].flush();
    if (rendered == 1) {
      EXPECT_FALSE(destroyed) << "still queued when the frame that used it ends";
    }
    if (rendered == 2) {
      EXPECT_TRUE(destroyed) << "gone at the end of the next frame that renders";
    }
    ++rendered;
  }
  EXPECT_EQ(rendered, 4);
  context->device.waitIdle();
  queues.flush_all();
}

} // namespace
} // namespace tvl
