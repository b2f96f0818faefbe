// Renderer test fixtures: window, context, log capture and read-back.
#include "render_test_support.hpp"

#include <SDL.h>

#include "render/gpu_buffer.hpp"

namespace tvl::test {

bool init_sdl_video() {
  // An X server that resets after its last client left refuses connections for a moment.
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    SDL_Delay(100);
  }
  return false;
}

void GpuTest::SetUp() {
  errors_before = validation_error_count();
  gpu = std::make_unique<GpuTestWindow>(320, 240);
  window = gpu->window;
  context = gpu->context.get();
}

void GpuTest::TearDown() {
  if (context) {
    EXPECT_TRUE(context->validation_enabled) << "tests run with TARNVALE_VALIDATION=1";
  }
  context = nullptr;
  window = nullptr;
  gpu.reset();
  EXPECT_EQ(validation_error_count(), errors_before) << "the validation layer reported errors";
}

std::vector<uint8_t> read_buffer(VulkanContext& context, vk::Buffer buffer, vk::DeviceSize size) {
  GpuBuffer readback(context, size, vk::BufferUsageFlagBits::eTransferDst,
                     vk::MemoryPropertyFlagBits::eHostVisible | vk::MemoryPropertyFlagBits::eHostCoherent,
                     k_allocation_mapped | k_allocation_host_access_random);
  const auto cb = begin_single_time_commands(context.command_pool, context.device);
  // The buffer was written by earlier submissions for other readers (a vertex fetch, a shader):
  // the copy reads what they wrote.
  vk::MemoryBarrier2 written;
  written.srcStageMask = vk::PipelineStageFlagBits2::eAllCommands;
  written.srcAccessMask = vk::AccessFlagBits2::eMemoryWrite;
  written.dstStageMask = vk::PipelineStageFlagBits2::eCopy;
  written.dstAccessMask = vk::AccessFlagBits2::eTransferRead;
  cb.pipelineBarrier2(vk::DependencyInfo{.memoryBarrierCount = 1, .pMemoryBarriers = &written});
  cb.copyBuffer(buffer, readback.buffer, vk::BufferCopy{0, 0, size});
  context.end_single_time_commands(cb);
  const auto* bytes = static_cast<const uint8_t*>(readback.mapped);
  return {bytes, bytes + size};
}

} // namespace tvl::test
