// Queue wrappers over stand-in entry points: results that pass, results that raise with the
// call's name, and a lock that is released when an operation raises.
#include <cstdint>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "render/gpu_queue.hpp"

namespace tvl {
namespace {

VkResult g_result = VK_SUCCESS;
int g_calls = 0;

VKAPI_ATTR VkResult VKAPI_CALL fake_present(VkQueue, const VkPresentInfoKHR*) {
  ++g_calls;
  return g_result;
}
// What the last vkQueueSubmit2 was handed.
VkFence g_submitted_fence = VK_NULL_HANDLE;
std::uint32_t g_submitted_waits = 0;
VkPipelineStageFlags2 g_submitted_wait_stages = 0;
std::uint32_t g_submitted_buffers = 0;

VKAPI_ATTR VkResult VKAPI_CALL fake_submit2(VkQueue, uint32_t count, const VkSubmitInfo2* infos,
                                            VkFence fence) {
  ++g_calls;
  g_submitted_fence = fence;
  // 99 marks a call that did not carry exactly one submit info. It matches no expected count, and
  // it keeps the next line from following a wait pointer that may not be there.
  g_submitted_waits = count == 1 ? infos->waitSemaphoreInfoCount : 99;
  g_submitted_wait_stages = g_submitted_waits == 1 ? infos->pWaitSemaphoreInfos->stageMask : 0;
  g_submitted_buffers = count == 1 ? infos->commandBufferInfoCount : 99;
  return g_result;
}
VKAPI_ATTR VkResult VKAPI_CALL fake_submit(VkQueue, uint32_t, const VkSubmitInfo*, VkFence) {
  ++g_calls;
  return g_result;
}
VKAPI_ATTR VkResult VKAPI_CALL fake_wait_idle(VkQueue) {
  ++g_calls;
  return g_result;
}

class GpuQueueTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto& d = VULKAN_HPP_DEFAULT_DISPATCHER;
    // The order here must match the std::get indices in TearDown and the member types of the
    // tuple.
    saved = {d.vkQueuePresentKHR, d.vkQueueSubmit2, d.vkQueueSubmit, d.vkQueueWaitIdle};
    d.vkQueuePresentKHR = &fake_present;
    d.vkQueueSubmit2 = &fake_submit2;
    d.vkQueueSubmit = &fake_submit;
    d.vkQueueWaitIdle = &fake_wait_idle;
    g_result = VK_SUCCESS;
    g_calls = 0;
  }
  void TearDown() override {
    auto& d = VULKAN_HPP_DEFAULT_DISPATCHER;
    d.vkQueuePresentKHR = std::get<0>(saved);
    d.vkQueueSubmit2 = std::get<1>(saved);
    d.vkQueueSubmit = std::get<2>(saved);
    d.vkQueueWaitIdle = std::get<3>(saved);
  }
  std::tuple<PFN_vkQueuePresentKHR, PFN_vkQueueSubmit2, PFN_vkQueueSubmit, PFN_vkQueueWaitIdle> saved;
};

TEST_F(GpuQueueTest, PresentPassesSuboptimalAndRaisesOutOfDate) {
  auto queue = std::make_shared<LockedGpuQueue>(vk::Queue());
  vk::PresentInfoKHR info;
  g_result = VK_SUBOPTIMAL_KHR;
  EXPECT_EQ(queue->present(info), vk::Result::eSuboptimalKHR);
  g_result = VK_ERROR_OUT_OF_DATE_KHR;
  try {
    queue->present(info);
    FAIL();
  } catch (const vk::OutOfDateKHRError& error) {
    EXPECT_NE(std::string(error.what()).find("vk::Queue::presentKHR"), std::string::npos);
  }
  // The lock was released on the way out: another thread gets through.
  g_result = VK_SUCCESS;
  // Starting the thread makes the g_result written above visible to it, and the join makes its
  // g_calls increment visible here, so plain globals suffice.
  std::thread other([&] { EXPECT_EQ(queue->present(info), vk::Result::eSuccess); });
  other.join();
  // Suboptimal, out of date and success: the raising call reached the entry point too.
  EXPECT_EQ(g_calls, 3);
}

TEST_F(GpuQueueTest, FailuresNameTheCall) {
  GpuQueue queue{vk::Queue()};
  LockedGpuQueue locked{vk::Queue()};
  g_result = VK_ERROR_DEVICE_LOST;
  // Catches the device-lost error alone, so an exception of another type escapes and fails the
  // test.
  const auto message_of = [](auto&& call) -> std::string {
    try {
      call();
    } catch (const vk::DeviceLostError& error) {
      return error.what();
    }
    return "";
  };
  // The cast gives both list elements one type, which the braced list needs for deduction; both
  // wrappers are then called through the base.
  for (GpuQueue* q : {&queue, static_cast<GpuQueue*>(&locked)}) {
    EXPECT_NE(message_of([&] { q->submit2(vk::SubmitInfo2{}, nullptr); }).find("vk::Queue::submit2"),
              std::string::npos);
    EXPECT_NE(message_of([&] { q->submit(vk::SubmitInfo{}, nullptr); }).find("vk::Queue::submit"),
              std::string::npos);
    EXPECT_NE(message_of([&] { q->wait_idle(); }).find("vk::Queue::waitIdle"), std::string::npos);
  }
  // Still usable afterwards.
  g_result = VK_SUCCESS;
  // Would block here if one of the three raising calls had kept the lock.
  locked.wait_idle();
}

// While vkDeviceWaitIdle runs, no other thread can take any of the queues; a queue named twice
// is held once (a second lock would deadlock).
std::vector<GpuQueue*> g_queues;
int g_free_during_wait = -1;

VKAPI_ATTR VkResult VKAPI_CALL fake_device_wait_idle(VkDevice) {
  ++g_calls;
  std::thread other([] {
    g_free_during_wait = 0;
    // Each try-lock result is a temporary that ends with its statement, so probing one queue does
    // not keep it held while the next is tried.
    for (GpuQueue* q : g_queues) g_free_during_wait += q->hold(std::try_to_lock).owns_lock() ? 1 : 0;
  });
  other.join();
  return g_result;
}

TEST_F(GpuQueueTest, DeviceWaitIdleHoldsEveryQueue) {
  auto& d = VULKAN_HPP_DEFAULT_DISPATCHER;
  const PFN_vkDeviceWaitIdle saved_wait = d.vkDeviceWaitIdle;
  d.vkDeviceWaitIdle = &fake_device_wait_idle;
  LockedGpuQueue graphics{vk::Queue()};
  LockedGpuQueue transfer{vk::Queue()};
  g_queues = {&graphics, &transfer};
  // Three entries but two distinct queues, with graphics repeated.
  wait_device_idle(vk::Device(), {&graphics, &transfer, &graphics});
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(g_free_during_wait, 0);
  // Released afterwards.
  EXPECT_TRUE(graphics.hold(std::try_to_lock).owns_lock());
  EXPECT_TRUE(transfer.hold(std::try_to_lock).owns_lock());
  g_result = VK_ERROR_DEVICE_LOST;
  EXPECT_THROW(wait_device_idle(vk::Device(), {&graphics}), vk::DeviceLostError);
  EXPECT_TRUE(graphics.hold(std::try_to_lock).owns_lock());
  d.vkDeviceWaitIdle = saved_wait;
}

// A command buffer's submission, with fences and buffers made up by stand-ins.
int g_ended = 0;
std::vector<VkFence> g_live_fences;
// Never reset, so a handle is not reused between tests and erasing by value removes just the one
// fence meant.
std::uint64_t g_next_fence = 0x100;

VKAPI_ATTR VkResult VKAPI_CALL fake_end(VkCommandBuffer) {
  ++g_ended;
  return VK_SUCCESS;
}
VKAPI_ATTR VkResult VKAPI_CALL fake_create_fence(VkDevice, const VkFenceCreateInfo*,
                                                 const VkAllocationCallbacks*, VkFence* fence) {
  *fence = reinterpret_cast<VkFence>(g_next_fence++);
  g_live_fences.push_back(*fence);
  return VK_SUCCESS;
}
VKAPI_ATTR void VKAPI_CALL fake_destroy_fence(VkDevice, VkFence fence, const VkAllocationCallbacks*) {
  std::erase(g_live_fences, fence);
}

TEST_F(GpuQueueTest, OneCommandBufferIsEndedAndSubmittedAloneAndAFailedSubmitLeavesNoFence) {
  auto& d = VULKAN_HPP_DEFAULT_DISPATCHER;
  const auto saved_device = std::tuple{d.vkEndCommandBuffer, d.vkCreateFence, d.vkDestroyFence};
  d.vkEndCommandBuffer = &fake_end;
  d.vkCreateFence = &fake_create_fence;
  d.vkDestroyFence = &fake_destroy_fence;
  g_ended = 0;
  g_live_fences.clear();
  LockedGpuQueue queue{vk::Queue()};
  const vk::CommandBuffer commands(reinterpret_cast<VkCommandBuffer>(0x10));

  const vk::Fence given(reinterpret_cast<VkFence>(0x20));
  submit_commands(queue, commands, given);
  // The given 0x20 lies below the made-up fences, which start at 0x100, so the two kinds cannot be
  // confused.
  EXPECT_EQ(g_submitted_fence, static_cast<VkFence>(given));
  EXPECT_EQ(g_submitted_waits, 0u);
  EXPECT_EQ(g_submitted_buffers, 1u);
  submit_commands(queue, commands, given, vk::Semaphore(reinterpret_cast<VkSemaphore>(0x30)),
                  vk::PipelineStageFlagBits2::eTransfer);
  EXPECT_EQ(g_submitted_waits, 1u);
  EXPECT_EQ(g_submitted_wait_stages, VK_PIPELINE_STAGE_2_TRANSFER_BIT);

  const vk::Fence own = submit_commands_fenced(vk::Device(), queue, commands);
  EXPECT_EQ(g_submitted_fence, static_cast<VkFence>(own));
  EXPECT_EQ(g_live_fences, std::vector<VkFence>{own}) << "the caller keeps it";
  // Two plain submissions and one fenced; checked before the failing one, which may add to it.
  EXPECT_EQ(g_ended, 3);

  g_result = VK_ERROR_DEVICE_LOST;
  EXPECT_THROW(submit_commands_fenced(vk::Device(), queue, commands), vk::DeviceLostError);
  EXPECT_EQ(g_live_fences, std::vector<VkFence>{own}) << "the failed submission's fence is destroyed";
  // Four submissions, the failed one included; ending buffers and creating or destroying fences do
  // not count here.
  EXPECT_EQ(g_calls, 4);
  std::tie(d.vkEndCommandBuffer, d.vkCreateFence, d.vkDestroyFence) = saved_device;
}

TEST_F(GpuQueueTest, SharedWrapperOutlivesOneOfItsHolders) {
  std::shared_ptr<GpuQueue> graphics = std::make_shared<LockedGpuQueue>(vk::Queue());
  std::shared_ptr<GpuQueue> transfer = graphics;
  // Watches without owning, so it does not itself keep the wrapper alive.
  std::weak_ptr<GpuQueue> watch = graphics;
  transfer.reset();
  EXPECT_FALSE(watch.expired());
  graphics.reset();
  EXPECT_TRUE(watch.expired());
}

} // namespace
} // namespace tvl
