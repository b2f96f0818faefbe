// Queue wrappers over stand-in entry points: results that pass, results that raise with the
// call's name, and a lock that is released when an operation raises.
#include <thread>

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
