// GPU buffers and the allocator under them: layout, mapped writes, GPU copies read back, and
// sub-allocation from shared blocks.
#include <cstring>
#include <numeric>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "render/gpu_buffer.hpp"
#include "gpu_fixture.hpp"
#include "render_test_support.hpp"

namespace tvl {
namespace {

using test::GpuTest;

// Builds real buffers on a live device and checks what the allocator beneath them handed out:
// sizes and strides, bytes written through the mapping, bytes that travelled through the GPU, and
// the memory block each allocation landed in. The fixture adds nothing to its base, which supplies
// the context through which every buffer and allocation is made. Tests that count device
// allocations take a starting count first, so blocks the allocator already holds do not matter.
// The last test needs no device and feeds the free helpers plain arrays and an invented handle.
class GpuBufferTest : public GpuTest {};

// Host-visible only: coherence is not asked for, so a write may need a flush before the device can
// see it.
constexpr auto k_uniform_memory = vk::MemoryPropertyFlagBits::eHostVisible;
constexpr uint32_t k_uniform_allocation = k_allocation_mapped | k_allocation_host_access_sequential_write;

TEST_F(GpuBufferTest, ElementLayout) {
  // The stride is the element size rounded up to the alignment: 496 goes to the next multiple of
  // 256, which is 512. The buffer's size counts strides, while data_size keeps the 496 bytes asked
  // for.
  GpuBuffer aligned(*context, 496, 1, vk::BufferUsageFlagBits::eUniformBuffer, k_uniform_memory, 256,
                    k_uniform_allocation);
  EXPECT_EQ(aligned.size, 512u);
  EXPECT_EQ(aligned.data_size, 496u);
  EXPECT_EQ(aligned.stride, 512u);
  EXPECT_EQ(aligned.element_count, 1u);
  EXPECT_NE(aligned.mapped, nullptr);

  // An alignment of 0 means no rounding, so ten elements of 48 bytes lie back to back in 480.
  GpuBuffer unaligned(*context, 48, 10, vk::BufferUsageFlagBits::eUniformBuffer, k_uniform_memory, 0,
                      k_uniform_allocation);
  EXPECT_EQ(unaligned.stride, 48u);
  EXPECT_EQ(unaligned.size, 480u);

  // This constructor takes no count or alignment and leaves the stride at 0. Without the mapped
  // flag there is no host pointer either.
  GpuBuffer plain(*context, 100,
                  vk::BufferUsageFlagBits::eVertexBuffer | vk::BufferUsageFlagBits::eTransferDst,
                  vk::MemoryPropertyFlagBits::eDeviceLocal, k_allocation_dedicated_memory);
  EXPECT_EQ(plain.size, 100u);
  EXPECT_EQ(plain.data_size, 100u);
  EXPECT_EQ(plain.element_size, 100u);
  EXPECT_EQ(plain.stride, 0u);
  EXPECT_EQ(plain.element_count, 1u);
  EXPECT_EQ(plain.mapped, nullptr);
}

TEST_F(GpuBufferTest, WriteElementAddressesByStride) {
  // Elements of 16 bytes aligned to 64 start at 0, 64, 128 and 192, in a buffer of 256 bytes.
  GpuBuffer buffer(*context, 16, 4, vk::BufferUsageFlagBits::eUniformBuffer, k_uniform_memory, 64,
                   k_uniform_allocation);
  std::array<uint8_t, 16> value;
  // The values run from 1 to 16. None is zero, so each written byte can be told from the cleared
  // memory.
  std::iota(value.begin(), value.end(), uint8_t{1});
  std::memset(buffer.mapped, 0, buffer.size);
  buffer.write_element(value.data(), 2);
  // The third argument limits the bytes written: element 3 starts at 3 * 64 = 192, and only 192 to
  // 195 change.
  buffer.write_element(value.data(), 3, 4);
  buffer.flush(2, 16);
  const auto* bytes = static_cast<const uint8_t*>(buffer.mapped);
  EXPECT_EQ(std::memcmp(bytes + 128, value.data(), 16), 0);
  EXPECT_EQ(std::memcmp(bytes + 192, value.data(), 4), 0);
  EXPECT_EQ(bytes[196], 0) << "only 4 bytes asked for";

  // A plain buffer has stride 0: every index writes at offset 0.
  GpuBuffer plain(*context, 16, k_staging_usage, k_staging_memory, k_staging_allocation);
  // If index 7 counted here, the write would land far outside the 16-byte buffer.
  plain.write_element(value.data(), 7);
  EXPECT_EQ(std::memcmp(plain.mapped, value.data(), 16), 0);
}

TEST_F(GpuBufferTest, FilledCopiedOnTheGpuAndReadBackByteIdentical) {
  // Not a multiple of four, so a copy rounded down to whole words would lose the last three bytes.
  constexpr vk::DeviceSize size = 300'003;
  std::vector<uint8_t> pattern(size);
  // The product alone repeats every 256 bytes. Mixing in i >> 8 makes neighbouring runs of 256
  // differ, so data shifted by a whole run is noticed.
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>((i * 7919u) ^ (i >> 8));
  GpuBuffer staging(*context, size, k_staging_usage, k_staging_memory, k_staging_allocation);
  // With the whole-size marker the offset 12345 has to be ignored; honouring it would run past the
  // end of the staging buffer.
  copy_to_mapped_memory(staging.mapped, staging.size, pattern.data(), VK_WHOLE_SIZE, 12345);
  // The buffer is a destination for the upload and a source for the read-back, since its memory
  // has no host mapping.
  GpuBuffer device_local(*context, size,
                         vk::BufferUsageFlagBits::eVertexBuffer | vk::BufferUsageFlagBits::eTransferDst |
                             vk::BufferUsageFlagBits::eTransferSrc,
                         vk::MemoryPropertyFlagBits::eDeviceLocal, k_allocation_dedicated_memory);
  auto cb = begin_single_time_commands(context->command_pool, context->device);
  cb.copyBuffer(staging.buffer, device_local.buffer, vk::BufferCopy{0, 0, size});
  context->end_single_time_commands(cb);
  EXPECT_EQ(test::read_buffer(*context, device_local.buffer, size), pattern);
}

TEST_F(GpuBufferTest, SmallBuffersShareBlocksAndRespectAlignment) {
  GpuAllocator& allocator = *context->allocator;
  const size_t before = allocator.device_allocation_count();
  std::vector<std::unique_ptr<GpuBuffer>> buffers;
  // Sizes vary so that strides do too: with an alignment of 256, elements of 1000 to 1024 bytes
  // take 1024 and the larger ones 1280.
  for (int i = 0; i < 64; ++i)
    buffers.push_back(std::make_unique<GpuBuffer>(*context, 1000 + i, 3,
                                                  vk::BufferUsageFlagBits::eUniformBuffer, k_uniform_memory,
                                                  context->uniform_buffer_alignment, k_uniform_allocation));
  EXPECT_LE(allocator.device_allocation_count(), before + 1) << "64 buffers, one block";
  // The set orders the ranges by their start, so comparing each with the end of the one before is
  // enough to find an overlap.
  std::set<std::pair<vk::DeviceSize, vk::DeviceSize>> ranges;
  const auto alignment = context->properties.limits.minUniformBufferOffsetAlignment;
  for (const auto& b : buffers) {
    EXPECT_EQ(b->allocation_info.offset % alignment, 0u);
    ranges.emplace(b->allocation_info.offset, b->allocation_info.offset + b->allocation_info.size);
    EXPECT_EQ(b->mapped, b->allocation_info.mapped_data);
  }
  // No two ranges overlap.
  vk::DeviceSize end = 0;
  for (const auto& [first, last] : ranges) {
    EXPECT_GE(first, end);
    end = last;
  }
  // Writing every buffer leaves every other one intact.
  for (size_t i = 0; i < buffers.size(); ++i)
    std::memset(buffers[i]->mapped, static_cast<int>(i), buffers[i]->size);
  // The last byte is checked because a following allocation placed too early would overwrite it.
  // All 64 fills have finished by now, so later writes had their chance to do damage.
  for (size_t i = 0; i < buffers.size(); ++i)
    EXPECT_EQ(static_cast<uint8_t*>(buffers[i]->mapped)[buffers[i]->size - 1], static_cast<uint8_t>(i));
  // Freeing every other one and allocating again reuses the holes.
  for (size_t i = 0; i < buffers.size(); i += 2) buffers[i].reset();
  // Three elements of 900 bytes never need more room than the three of at least 1000 they replace,
  // so each hole is large enough.
  for (size_t i = 0; i < buffers.size(); i += 2)
    buffers[i] = std::make_unique<GpuBuffer>(*context, 900, 3, vk::BufferUsageFlagBits::eUniformBuffer,
                                             k_uniform_memory, context->uniform_buffer_alignment,
                                             k_uniform_allocation);
  EXPECT_LE(allocator.device_allocation_count(), before + 1);
  buffers.clear();
  EXPECT_LE(allocator.device_allocation_count(), before + 1) << "one empty block is kept";
}

// The main thread and the asset upload thread create and destroy buffers at the same time.
TEST_F(GpuBufferTest, TwoThreadsAllocateAndFreeAtOnce) {
  // Each thread works on its own list; the context and its allocator are what the two share.
  const auto work = [this](uint32_t seed, std::vector<std::unique_ptr<GpuBuffer>>& kept) {
    std::vector<std::unique_ptr<GpuBuffer>> live;
    for (uint32_t i = 0; i < 300; ++i) {
      // Sizes run from 64 to 20063. The product wraps modulo 2^32, which is well defined for
      // unsigned values, and scatters them: seed 1 gives 65 for i = 0 and 15826 for i = 1.
      const vk::DeviceSize size = 64 + ((i * 2654435761u + seed) % 20000);
      live.push_back(std::make_unique<GpuBuffer>(*context, size, k_staging_usage, k_staging_memory,
                                                 k_staging_allocation));
      std::memset(live.back()->mapped, static_cast<int>(seed), size);
      // Every third round frees one buffer, so frees mix with allocations and 200 of the 300
      // survive. The list was just pushed to, so the modulo never divides by zero.
      if (i % 3 == 0) live.erase(live.begin() + (i % live.size()));
    }
    kept = std::move(live);
  };
  std::vector<std::unique_ptr<GpuBuffer>> a;
  std::vector<std::unique_ptr<GpuBuffer>> b;
  // std::thread copies its arguments, so std::ref is needed to hand over the caller's list itself.
  std::thread first(work, 1u, std::ref(a));
  std::thread second(work, 2u, std::ref(b));
  // Both joins must come before the lists are read, or the threads could still be writing them.
  first.join();
  second.join();
  // Every surviving buffer still holds its own thread's bytes: no two allocations overlapped.
  for (const auto* list : {&a, &b})
    for (const auto& buffer : *list) {
      const auto* bytes = static_cast<const uint8_t*>(buffer->mapped);
      const uint8_t expected = list == &a ? 1 : 2;
      EXPECT_EQ(bytes[0], expected);
      EXPECT_EQ(bytes[buffer->size - 1], expected);
    }
}

TEST_F(GpuBufferTest, ImagesAndBuffersNeverShareABlock) {
  GpuBuffer buffer(*context, 4096, vk::BufferUsageFlagBits::eTransferDst,
                   vk::MemoryPropertyFlagBits::eDeviceLocal, 0);
  const vk::ImageCreateInfo info =
      test::rgba8_image_info(16, 16, vk::ImageUsageFlagBits::eSampled | vk::ImageUsageFlagBits::eTransferDst);
  vk::Image image;
  GpuAllocation allocation = nullptr;
  // This call returns a bare image and allocation with no owning wrapper, so the test destroys
  // them itself at the end.
  allocate_image(*context->allocator, context->optional_features.memory_priority, info, image, allocation,
                 GpuMemoryUsage::auto_select, std::nullopt);
  const auto image_info = context->allocator->allocation_info(allocation);
  // Different memory objects mean that bufferImageGranularity, Vulkan's spacing rule between
  // linear and optimally tiled resources, has nothing to govern between the two.
  EXPECT_NE(image_info.device_memory, buffer.allocation_info.device_memory);
  context->allocator->destroy_image(image, allocation);
}

TEST_F(GpuBufferTest, BudgetAccountsForAllocations) {
  GpuBuffer buffer(*context, 1 << 20, vk::BufferUsageFlagBits::eTransferDst,
                   vk::MemoryPropertyFlagBits::eDeviceLocal, 0);
  // Budgets are kept per heap, while an allocation records its memory type, so the type is first
  // mapped to its heap.
  const uint32_t heap =
      context->allocator->memory_properties().memoryTypes[buffer.allocation_info.memory_type].heapIndex;
  const auto budget = context->allocator->budget(heap);
  EXPECT_GE(budget.allocation_bytes, vk::DeviceSize{1 << 20});
  // Blocks also count space not handed out, so their total cannot be below that of the
  // allocations.
  EXPECT_GE(budget.block_bytes, budget.allocation_bytes);
  EXPECT_GT(budget.budget, 0u);
  context->allocator->set_current_frame_index(1);
}

TEST_F(GpuBufferTest, FailedAllocationRaisesTheAllocatorsErrorAndLeaksNothing) {
  // No memory type is lazily allocated and host-visible at once.
  const auto impossible =
      vk::MemoryPropertyFlagBits::eLazilyAllocated | vk::MemoryPropertyFlagBits::eHostVisible;
  const size_t before = context->allocator->device_allocation_count();
  try {
    GpuBuffer buffer(*context, 256, vk::BufferUsageFlagBits::eUniformBuffer, impossible, 0);
    // Reached only if the constructor succeeds. FAIL returns from the test without throwing, so
    // the handler below does not catch it.
    FAIL();
  } catch (const vk::SystemError& error) {
    EXPECT_NE(std::string(error.what()).find("vma::Allocator::createBuffer"), std::string::npos)
        << error.what();
  }
  const vk::ImageCreateInfo info = test::rgba8_image_info(4, 4, vk::ImageUsageFlagBits::eSampled);
  // The same impossible request goes straight to the allocator this time, to cover the image path
  // as well.
  GpuAllocationCreateInfo alloc;
  alloc.required_flags = impossible;
  vk::Image image;
  GpuAllocation allocation = nullptr;
  try {
    context->allocator->create_image(info, alloc, image, allocation, nullptr);
    FAIL();
  } catch (const vk::SystemError& error) {
    EXPECT_NE(std::string(error.what()).find("vma::Allocator::createImage"), std::string::npos)
        << error.what();
  }
  // One comparison covers both failures: neither may leave device memory behind.
  EXPECT_EQ(context->allocator->device_allocation_count(), before);
}

TEST(GpuBufferHelpers, AlignAndCopyAndDescriptors) {
  EXPECT_EQ(align_up(496, 256), 512u);
  EXPECT_EQ(align_up(512, 256), 512u);
  EXPECT_EQ(align_up(17, 1), 17u);
  // An alignment of 0 returns the value unchanged, just as 1 does.
  EXPECT_EQ(align_up(17, 0), 17u);

  std::array<uint8_t, 8> dst{};
  const std::array<uint8_t, 8> src = {1, 2, 3, 4, 5, 6, 7, 8};
  copy_to_mapped_memory(dst.data(), dst.size(), src.data(), VK_WHOLE_SIZE, 5);
  EXPECT_EQ(dst, src) << "the whole marker copies the destination size and ignores the offset";
  dst = {};
  // The offset moves the destination only: the source is read from its start, giving 0 0 0 0 0 1 2
  // 0.
  copy_to_mapped_memory(dst.data(), dst.size(), src.data(), 2, 5);
  EXPECT_EQ(dst[5], 1);
  EXPECT_EQ(dst[6], 2);
  EXPECT_EQ(dst[7], 0);

  // The handle is only stored in structures and never reaches a device, so any non-null value will
  // do.
  const vk::Buffer handle(reinterpret_cast<VkBuffer>(uintptr_t{0x10}));
  vk::DescriptorBufferInfo info;
  // Element 3 with a stride of 512 starts at 3 * 512 = 1536, and the range covers one element.
  make_element_buffer_info(handle, 512, info, 3);
  EXPECT_EQ(info.offset, 1536u);
  EXPECT_EQ(info.range, 512u);
  make_buffer_info(handle, info, VK_WHOLE_SIZE, 0);
  EXPECT_EQ(info.range, VK_WHOLE_SIZE);

  vk::BufferMemoryBarrier2 barrier;
  make_buffer_barrier(handle, 4000, barrier, vk::PipelineStageFlagBits2::eTransfer,
                      vk::AccessFlagBits2::eTransferWrite, vk::PipelineStageFlagBits2::eVertexInput,
                      vk::AccessFlagBits2::eVertexAttributeRead, 1, 0, 16, VK_WHOLE_SIZE);
  EXPECT_EQ(barrier.size, 4000u);
  EXPECT_EQ(barrier.offset, 16u);
  EXPECT_EQ(barrier.srcQueueFamilyIndex, 1u);
  EXPECT_EQ(barrier.pNext, nullptr);
  // An explicit size is kept as given, where the marker above took the buffer size of 4000.
  make_buffer_barrier(handle, 4000, barrier, {}, {}, {}, {}, 0, 0, 0, 100);
  EXPECT_EQ(barrier.size, 100u);
}

} // namespace
} // namespace tvl
