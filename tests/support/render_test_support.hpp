// Test fixtures for the renderer: an SDL window with a Vulkan context on the software driver,
// log capture, and GPU read-back helpers.
#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "gpu_fixture.hpp"
#include "support/log_capture.hpp"
#include "render/vulkan_context.hpp"

struct SDL_Window;

namespace tvl::test {

// SDL_InitSubSystem(SDL_INIT_VIDEO), retried briefly while the X server is unavailable.
bool init_sdl_video();

// One SDL window and one Vulkan context per test (the frame tests' GpuTestWindow); checks at the
// end that the validation layer is on and reported nothing.
class GpuTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  std::unique_ptr<GpuTestWindow> gpu;
  SDL_Window* window = nullptr;
  VulkanContext* context = nullptr;
  uint64_t errors_before = 0;
};

// Reads size bytes of a device buffer back through a staging buffer and the graphics queue.
std::vector<uint8_t> read_buffer(VulkanContext& context, vk::Buffer buffer, vk::DeviceSize size);

} // namespace tvl::test
