// The scene blocks of the two frames in flight: a frame prepared while the one before it is still
// on the GPU leaves that frame's block as it was.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "render/scene_buffers.hpp"
#include "gpu_fixture.hpp"
#include "render_test_support.hpp"

namespace tvl {
namespace {

using test::GpuTest;

class SceneBuffersTest : public GpuTest {};

std::vector<std::uint8_t> bytes_of(const SceneUniforms& block) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&block);
  return {p, p + sizeof block};
}

// Frame 0 is submitted and held on the GPU (it waits for an event the host sets) before it reads
// its scene block; meanwhile frame 1 writes its own. What frame 0 read must be its own block.
TEST_F(SceneBuffersTest, AFrameStillOnTheGpuKeepsItsBlockWhileTheNextFrameWritesItsOwn) {
  SceneBuffers scene(*context);
  SceneUniforms first{}, second{};
  first.one_minus_ambient = 0.25f;
  first.light_direction = {1.0f, 2.0f, 3.0f};
  second.one_minus_ambient = 0.75f;
  second.light_direction = {-4.0f, -5.0f, -6.0f};
  const std::vector<std::uint8_t> zeros(sizeof(SceneUniforms), 0);
  auto read_back = test::make_host_buffer(*context, vk::BufferUsageFlagBits::eTransferDst, zeros.data(),
                                          sizeof(SceneUniforms));
  const vk::Event go = context->device.createEvent({});
  const vk::Fence done = context->device.createFence({});

  scene.write(0, first);
  vk::CommandBuffer cb = begin_single_time_commands(context->command_pool, context->device);
  vk::MemoryBarrier host_writes;
  host_writes.srcAccessMask = vk::AccessFlagBits::eHostWrite;
  host_writes.dstAccessMask = vk::AccessFlagBits::eTransferRead;
  cb.waitEvents(go, vk::PipelineStageFlagBits::eHost, vk::PipelineStageFlagBits::eTransfer, host_writes, {},
                {});
  const vk::DescriptorBufferInfo frame0 = scene.buffer_info(0);
  vk::BufferCopy region;
  region.srcOffset = frame0.offset;
  region.size = sizeof(SceneUniforms);
  cb.copyBuffer(frame0.buffer, read_back->buffer, region);
  vk::MemoryBarrier copied;
  copied.srcAccessMask = vk::AccessFlagBits::eTransferWrite;
  copied.dstAccessMask = vk::AccessFlagBits::eHostRead;
  cb.pipelineBarrier(vk::PipelineStageFlagBits::eTransfer, vk::PipelineStageFlagBits::eHost, {}, copied, {},
                     {});
  context->submit_single_time_commands(cb, done, {}, 0);

  // The next frame is prepared while frame 0 is still in flight.
  scene.write(1, second);
  context->device.setEvent(go);
  ASSERT_EQ(context->device.waitForFences(done, VK_TRUE, 10'000'000'000ull), vk::Result::eSuccess);
  std::vector<std::uint8_t> seen(sizeof(SceneUniforms));
  std::memcpy(seen.data(), read_back->mapped, seen.size());
  EXPECT_EQ(seen, bytes_of(first)) << "frame 0 read the next frame's scene block";

  context->device.freeCommandBuffers(context->command_pool, cb);
  context->device.destroyFence(done);
  context->device.destroyEvent(go);
}

} // namespace
} // namespace tvl
