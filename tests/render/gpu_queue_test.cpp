// Queue wrappers over stand-in entry points: results that pass, results that raise with the
// call's name, and a lock that is released when an operation raises.
#include <thread>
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
VKAPI_ATTR VkResult VKAPI_CALL fake_submit2(VkQueue, uint32_t, const VkSubmitInfo2*, VkFence) {
  ++g_calls;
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
  std::thread other([&] { EXPECT_EQ(queue->present(info), vk::Result::eSuccess); });
  other.join();
  EXPECT_EQ(g_calls, 3);
}

TEST_F(GpuQueueTest, FailuresNameTheCall) {
  GpuQueue queue{vk::Queue()};
  LockedGpuQueue locked{vk::Queue()};
  g_result = VK_ERROR_DEVICE_LOST;
  const auto message_of = [](auto&& call) -> std::string {
    try {
      call();
    } catch (const vk::DeviceLostError& error) {
      return error.what();
    }
    return "";
  };
  for (GpuQueue* q : {&queue, static_cast<GpuQueue*>(&locked)}) {
    EXPECT_NE(message_of([&] { q->submit2(vk::SubmitInfo2{}, nullptr); }).find("vk::Queue::submit2"),
              std::string::npos);
    EXPECT_NE(message_of([&] { q->submit(vk::SubmitInfo{}, nullptr); }).find("vk::Queue::submit"),
              std::string::npos);
    EXPECT_NE(message_of([&] { q->wait_idle(); }).find("vk::Queue::waitIdle"), std::string::npos);
  }
  // Still usable afterwards.
  g_result = VK_SUCCESS;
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

TEST_F(GpuQueueTest, SharedWrapperOutlivesOneOfItsHolders) {
  std::shared_ptr<GpuQueue> graphics = std::make_shared<LockedGpuQueue>(vk::Queue());
  std::shared_ptr<GpuQueue> transfer = graphics;
  std::weak_ptr<GpuQueue> watch = graphics;
  transfer.reset();
  EXPECT_FALSE(watch.expired());
  graphics.reset();
  EXPECT_TRUE(watch.expired());
}

} // namespace
} // namespace tvl
