// The Vulkan context on the software driver: selection, queue layout, single-use command buffers.
#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>
#include <thread>

#include <gtest/gtest.h>

#include <SDL.h>

#include "core/config.hpp"
#include "render/window.hpp"
#include "render/gpu_buffer.hpp"
#include "render/sampler_cache.hpp"
#include "render_test_support.hpp"
#include "support/temp_dir.hpp"

namespace tvl {
namespace {

using test::GpuTest;

// Runs the Vulkan context on a real driver and checks what it chose, what it logs and how it
// submits work. Tests on this fixture share its context member, while the log test drives a
// fixture by hand and the last test builds a context over an SDL window. Work goes out through the
// context's queues, and a fence or an idle wait has to pass before results are read or objects are
// freed. The alignment and queue-plan tests are pure calculations and need no device.
class VulkanContextTest : public GpuTest {};

TEST_F(VulkanContextTest, ComesUpWithTheSoftwareDriverAndItsSingleQueueFamily) {
  ASSERT_TRUE(context->device);
  ASSERT_TRUE(context->surface);
  ASSERT_NE(context->physical_devices->chosen(), nullptr);
  EXPECT_EQ(context->physical_devices->chosen()->device, context->physical_device);
  EXPECT_FALSE(context->physical_devices->present_modes.empty());
  EXPECT_GT(context->rgba8_max_extent.width, 0u);

  // lavapipe: one family with one queue that does everything, so transfers and presentation
  // go to the graphics queue object itself.
  const auto& q = context->queue_families;
  EXPECT_EQ(q.graphics_family, 0u);
  EXPECT_EQ(q.present_family, 0u);
  EXPECT_EQ(q.transfer_family, 0u);
  EXPECT_TRUE(q.transfer_shares_graphics_queue);
  EXPECT_EQ(context->transfer_queue, context->graphics_queue);
  EXPECT_EQ(context->present_queue, context->graphics_queue);
  // With one queue behind all three roles, submissions from different threads meet on it, and
  // Vulkan wants access to a queue serialised; hence the locking type is expected.
  EXPECT_NE(dynamic_cast<LockedGpuQueue*>(context->graphics_queue.get()), nullptr);

  // The tests' driver (Mesa 25's lavapipe) meets every requirement, the two descriptor-indexing
  // features included, so nothing here runs through the software-GPU opt-in; the context records
  // the features as the device has them.
  const auto* chosen = context->physical_devices->chosen();
  EXPECT_TRUE(chosen->requirements.all_met());
  EXPECT_FALSE(chosen->accepted_without_descriptor_indexing);
  EXPECT_EQ(context->descriptor_indexing.descriptor_binding_partially_bound,
            chosen->requirements.descriptor_binding_partially_bound);
  EXPECT_EQ(context->descriptor_indexing.sampled_image_array_non_uniform_indexing,
            chosen->requirements.sampled_image_array_non_uniform_indexing);
  if (chosen->accepted_without_descriptor_indexing) {
    EXPECT_FALSE(context->descriptor_indexing.descriptor_binding_partially_bound);
  }
  // The three required device extensions are on: their entry points reached the dispatcher,
  // the synchronization2 and dynamic-state ones under their core names as well.
  const auto& d = VULKAN_HPP_DEFAULT_DISPATCHER;
  // The dispatcher holds null for an entry point it could not load, so a non-null pointer shows
  // that the function can be called.
  EXPECT_NE(d.vkCreateSwapchainKHR, nullptr);
  EXPECT_NE(d.vkQueueSubmit2, nullptr);
  EXPECT_NE(d.vkCmdPipelineBarrier2, nullptr);
  EXPECT_NE(d.vkCmdSetCullMode, nullptr);
  EXPECT_NE(d.vkCmdSetCullModeEXT, nullptr);
  EXPECT_NE(d.vkCreateDebugUtilsMessengerEXT, nullptr);
  EXPECT_EQ(context->uniform_buffer_alignment,
            uniform_alignment_of(context->properties.limits.minUniformBufferOffsetAlignment,
                                 context->properties.limits.nonCoherentAtomSize));
}

TEST(VulkanContextLog, LogsVersionAndQueueFamilies) {
  test::LogCapture capture;
  // The context is created in SetUp, so the fixture is run by hand after the capture has begun.
  // The using lines make its members public, and TestBody has to be defined because it is pure
  // virtual in the test base class.
  struct Local : GpuTest {
    void TestBody() override {}
    using GpuTest::context;
    using GpuTest::SetUp;
    using GpuTest::TearDown;
  } fixture;
  fixture.SetUp();
  fixture.TearDown();
  const auto text = capture.text();
  // The text stops after the major version, so any 1.x instance matches.
  EXPECT_NE(text.find("Vulkan API version detected (instance-level): 1."), std::string::npos);
  EXPECT_NE(
      text.find("Vulkan queue family indices - Graphics family: 0, Present family: 0, Transfer family: 0"),
      std::string::npos);
  EXPECT_NE(text.find("Suitable Vulkan device found that meets the requirements: "), std::string::npos);
}

TEST(UniformAlignment, LeastCommonMultiple) {
  EXPECT_EQ(uniform_alignment_of(256, 64), 256u);
  EXPECT_EQ(uniform_alignment_of(64, 256), 256u);
  // Zero on either side gives zero, with no division by it.
  EXPECT_EQ(uniform_alignment_of(0, 64), 0u);
  EXPECT_EQ(uniform_alignment_of(64, 0), 0u);
  // Neither value divides the other, so taking the larger one would give 48, which is no multiple
  // of 32; 96 is the first multiple of both.
  EXPECT_EQ(uniform_alignment_of(48, 32), 96u);
}

TEST_F(VulkanContextTest, DepthFormatSearch) {
  const std::array<vk::Format, 3> depth = {vk::Format::eD32Sfloat, vk::Format::eD32SfloatS8Uint,
                                           vk::Format::eD24UnormS8Uint};
  // Candidates are tried in order and the first supported one wins, so the order of the array is
  // the order of preference.
  EXPECT_EQ(context->find_supported_format(depth), vk::Format::eD32Sfloat);
  EXPECT_EQ(context->find_depth_format(), vk::Format::eD32Sfloat);
  // Colour formats cannot serve as depth attachments, so the search runs out of candidates and
  // throws.
  const std::array<vk::Format, 2> colour = {vk::Format::eR8G8B8A8Unorm, vk::Format::eR16G16B16A16Sfloat};
  try {
    (void)context->find_supported_format(colour);
    // Reached only if the call returned without throwing.
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Failed to find supported format");
  }
}

TEST_F(VulkanContextTest, SingleUseCommandBuffersRunToCompletion) {
  // The fill needs the transfer-destination usage and the read-back the transfer-source one. The
  // memory is asked for as device-local only, so the bytes are fetched through read_buffer and not
  // through a mapping.
  GpuBuffer target(*context, 256,
                   vk::BufferUsageFlagBits::eTransferDst | vk::BufferUsageFlagBits::eTransferSrc,
                   vk::MemoryPropertyFlagBits::eDeviceLocal, 0);
  auto cb = begin_single_time_commands(context->command_pool, context->device);
  cb.fillBuffer(target.buffer, 0, 256, 0xA5C3E1F0u);
  context->end_single_time_commands(cb);
  auto bytes = test::read_buffer(*context, target.buffer, 256);
  // Puts each word together from its low byte up. The top byte is widened to unsigned first, as
  // shifting it by 24 as an int could run into the sign bit.
  for (size_t i = 0; i < bytes.size(); i += 4)
    ASSERT_EQ(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | uint32_t(bytes[i + 3]) << 24, 0xA5C3E1F0u);

  // The asynchronous form, from another thread, fenced and without a wait semaphore.
  const vk::Fence fence = context->device.createFence({});
  cb = begin_single_time_commands(context->command_pool, context->device);
  cb.fillBuffer(target.buffer, 0, 256, 0x01020304u);
  std::thread worker([&] { context->submit_single_time_commands(cb, fence, nullptr, 0x80); });
  // The join shows only that the submit call has returned; the fence below tells when the GPU is
  // done.
  worker.join();
  ASSERT_EQ(context->device.waitForFences(fence, VK_TRUE, UINT64_MAX), vk::Result::eSuccess);
  // This form leaves the command buffer to the caller, who may free it only once the fence has
  // signalled, because a pending buffer must not be freed.
  free_command_buffer(context->command_pool, context->device, cb);
  context->device.destroyFence(fence);
  bytes = test::read_buffer(*context, target.buffer, 256);
  // The word is stored low byte first, as 04 03 02 01, so the first byte of the buffer is 04 and
  // the last is 01.
  EXPECT_EQ(bytes[0], 0x04);
  EXPECT_EQ(bytes[255], 0x01);
}

// Which pages of a mapped range are resident.
std::vector<bool> resident_pages(const void* data, std::size_t size) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // mincore takes only a page-aligned address, so the start is rounded down. The mask works
  // because a page size is a power of two.
  const std::uintptr_t first = begin & ~(page - 1);
  // Counts each page the range touches, even in part. With 4096-byte pages, 4096 bytes starting 16
  // into a page give (16 + 4096 + 4095) / 4096 = 2.
  const std::size_t count = (begin + size - first + page - 1) / page;
  std::vector<unsigned char> in_core(count);
  EXPECT_EQ(mincore(reinterpret_cast<void*>(first), count * page, in_core.data()), 0);
  std::vector<bool> out;
  // Only the lowest bit of each entry tells residency; the others are reserved.
  for (unsigned char c : in_core) out.push_back((c & 1) != 0);
  return out;
}

bool all_resident(const void* data, std::size_t size) {
  const std::vector<bool> pages = resident_pages(data, size);
  return std::all_of(pages.begin(), pages.end(), [](bool b) { return b; });
}

// The software driver's device memory is the process's own: the staging buffer and the texture
// image the boot uploads through first find their pages resident, where a fresh range beyond the
// prefaulted head has none.
TEST_F(VulkanContextTest, UploadMemoryPrefaultMakesTheFirstStagingAndTextureMemoryResident) {
  constexpr vk::DeviceSize bytes = 4ull << 20;
  context->prefault_upload_memory(bytes);
  // Wait for the prefault to end before looking; otherwise the residency check would race with it.
  context->join_upload_prefault();

  const GpuBuffer staging(*context, bytes, k_staging_usage, k_staging_memory, k_staging_allocation);
  ASSERT_NE(staging.mapped, nullptr);
  EXPECT_TRUE(all_resident(staging.mapped, bytes));
  // Allocated while the first buffer is still alive, so it cannot be given the same, already
  // resident range.
  const GpuBuffer beyond(*context, bytes, k_staging_usage, k_staging_memory, k_staging_allocation);
  const std::vector<bool> fresh = resident_pages(beyond.mapped, bytes);
  // Allows up to two resident pages; with 4096-byte pages the 4 MiB range has 1024 of them.
  EXPECT_LT(std::count(fresh.begin(), fresh.end(), true), 3) << "a fresh range is not resident";

  vk::ImageCreateInfo info;
  info.imageType = vk::ImageType::e2D;
  info.format = vk::Format::eR8G8B8A8Unorm;
  info.extent = vk::Extent3D{256, 256, 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = vk::SampleCountFlagBits::e1;
  info.tiling = vk::ImageTiling::eOptimal;
  info.usage = vk::ImageUsageFlagBits::eTransferDst | vk::ImageUsageFlagBits::eSampled;
  vk::Image image;
  GpuAllocation allocation = nullptr;
  allocate_image(*context->allocator, false, info, image, allocation, GpuMemoryUsage::auto_select,
                 std::nullopt);
  const GpuAllocationInfo placed = context->allocator->allocation_info(allocation);
  // The residency check needs a host address, and this driver's image memory has one.
  ASSERT_NE(placed.mapped_data, nullptr);
  EXPECT_TRUE(all_resident(placed.mapped_data, static_cast<std::size_t>(placed.size)));
  context->allocator->destroy_image(image, allocation);

  // Once only.
  context->prefault_upload_memory(bytes);
  context->join_upload_prefault();
}

// Fills sixteen slices of 256 bytes, which together cover the 4096-byte target exactly.
TEST_F(VulkanContextTest, LockedQueueSerialisesTwoThreads) {
  // Transfer and graphics are one locked object here: submissions from two threads at once
  // must both complete without tripping the validation layer's queue-threading checks. Each
  // fills a part of the buffer of its own, so no two of them write the same bytes.
  std::vector<vk::Fence> fences;
  std::vector<vk::CommandBuffer> buffers;
  GpuBuffer target(*context, 4096, vk::BufferUsageFlagBits::eTransferDst,
                   vk::MemoryPropertyFlagBits::eDeviceLocal, 0);
  for (int i = 0; i < 16; ++i) {
    fences.push_back(context->device.createFence({}));
    // All recording is done here on one thread, since a command pool must not be used by two
    // threads at once; the workers only submit.
    auto cb = begin_single_time_commands(context->command_pool, context->device);
    cb.fillBuffer(target.buffer, static_cast<vk::DeviceSize>(i) * 256, 256, static_cast<uint32_t>(i));
    cb.end();
    buffers.push_back(cb);
  }
  // Each thread takes every second index, so no fence or command buffer is used by both. Indices
  // 0, 4, 8 and 12 go through the transfer handle and the rest through the graphics one, so the
  // first thread switches between the two handles while the second stays on graphics.
  const auto submit = [&](int first) {
    for (int i = first; i < 16; i += 2) {
      vk::CommandBufferSubmitInfo cb_info;
      cb_info.commandBuffer = buffers[static_cast<size_t>(i)];
      vk::SubmitInfo2 info;
      info.commandBufferInfoCount = 1;
      info.pCommandBufferInfos = &cb_info;
      (i % 4 == 0 ? context->transfer_queue : context->graphics_queue)
          ->submit2(info, fences[static_cast<size_t>(i)]);
    }
  };
  std::thread a(submit, 0);
  std::thread b(submit, 1);
  a.join();
  b.join();
  // Waits for all sixteen fences, since neither the command buffers nor the fences may be freed
  // while a submission still uses them.
  ASSERT_EQ(context->device.waitForFences(fences, VK_TRUE, UINT64_MAX), vk::Result::eSuccess);
  context->device.freeCommandBuffers(context->command_pool, buffers);
  for (auto f : fences) context->device.destroyFence(f);
}

} // namespace
} // namespace tvl

namespace tvl {
namespace {

// Builds indices with all three families marked as found, so a case differs only in the family
// numbers and in whether transfers share the graphics queue.
QueueFamilyIndices families(uint32_t graphics, uint32_t present, uint32_t transfer, bool shares) {
  QueueFamilyIndices q;
  q.graphics_family = graphics;
  q.present_family = present;
  q.transfer_family = transfer;
  q.has_graphics = q.has_present = q.has_transfer = true;
  q.transfer_shares_graphics_queue = shares;
  return q;
}

// Each case gives the chosen families and how many queues each family offers, and checks which
// queues are requested and which slot each role gets. Roles that end up on the same slot must be
// flagged as shared, so that they can use one queue object.
TEST(DeviceQueuePlan, OneCreateInfoPerFamilyAndPresentOnThePresentFamily) {
  using R = DeviceQueuePlan::Request;
  using S = DeviceQueuePlan::Slot;
  struct Case {
    const char* what;
    QueueFamilyIndices indices;
    // Indexed by family number: {1, 2} means one queue in family 0 and two in family 1.
    std::vector<uint32_t> queue_counts;
    std::vector<R> requests;
    // A slot is a family and a queue index within it. With present and transfer both on family 1,
    // two queues give transfer {1, 0} and present {1, 1}; with one queue both get {1, 0} and
    // present_is_transfer is set.
    S transfer;
    S present;
    bool transfer_is_graphics;
    bool present_is_graphics;
    bool present_is_transfer;
  };
  const std::vector<Case> cases = {
      {"single family, single queue",
       families(0, 0, 0, true),
       {1},
       {{0, 1}},
       {0, 0},
       {0, 0},
       true,
       true,
       false},
      {"second graphics queue for transfers",
       families(0, 0, 0, false),
       {2},
       {{0, 2}},
       {0, 1},
       {0, 0},
       false,
       true,
       false},
      {"separate transfer family",
       families(0, 0, 1, false),
       {1, 1},
       {{0, 1}, {1, 1}},
       {1, 0},
       {0, 0},
       false,
       true,
       false},
      {"separate present family",
       families(0, 2, 1, false),
       {1, 1, 1},
       {{0, 1}, {1, 1}, {2, 1}},
       {1, 0},
       {2, 0},
       false,
       false,
       false},
      {"present on the transfer family with a spare queue",
       families(0, 1, 1, false),
       {1, 2},
       {{0, 1}, {1, 2}},
       {1, 0},
       {1, 1},
       false,
       false,
       false},
      {"present shares the only transfer queue",
       families(0, 1, 1, false),
       {1, 1},
       {{0, 1}, {1, 1}},
       {1, 0},
       {1, 0},
       false,
       false,
       true},
      {"present family apart while transfers share graphics",
       families(0, 1, 0, true),
       {1, 1},
       {{0, 1}, {1, 1}},
       {0, 0},
       {1, 0},
       true,
       false,
       false},
  };
  for (const auto& c : cases) {
    const auto plan = plan_device_queues(c.indices, c.queue_counts);
    EXPECT_EQ(plan.requests, c.requests) << c.what;
    // Graphics takes queue 0 of its family in every case, so a second queue there is free for
    // transfers.
    EXPECT_EQ(plan.graphics, (S{c.indices.graphics_family, 0})) << c.what;
    EXPECT_EQ(plan.transfer, c.transfer) << c.what;
    EXPECT_EQ(plan.present, c.present) << c.what;
    EXPECT_EQ(plan.transfer_is_graphics, c.transfer_is_graphics) << c.what;
    EXPECT_EQ(plan.present_is_graphics, c.present_is_graphics) << c.what;
    EXPECT_EQ(plan.present_is_transfer, c.present_is_transfer) << c.what;
    // Device creation must not ask a family for more queues than it has.
    for (const auto& r : plan.requests) EXPECT_LE(r.count, c.queue_counts[r.family]) << c.what;
  }
}

// The tests run with synchronization validation between submissions (tests/vk_layer_settings.txt,
// through scripts/env.sh): a copy that writes memory an earlier, unfinished submission reads is
// reported, so such a hazard in a drawn frame or an upload fails the test that meets it.
TEST_F(VulkanContextTest, AWriteIntoMemoryAnUnfinishedSubmissionReadsIsReported) {
  const vk::Device device = context->device;
  vk::BufferCreateInfo info;
  info.size = 4096;
  info.usage = vk::BufferUsageFlagBits::eTransferSrc | vk::BufferUsageFlagBits::eTransferDst;
  std::array<vk::Buffer, 3> buffers{};
  for (vk::Buffer& b : buffers) b = device.createBuffer(info);
  vk::MemoryAllocateInfo allocate;
  // Room for two buffers of 4096 bytes: the shared half and the copy target behind it.
  allocate.allocationSize = 2 * info.size;
  // Picks the lowest memory type the buffer allows: a mask of binary 110 gives type 1. The three
  // buffers are created alike, so one query serves them all.
  allocate.memoryTypeIndex = static_cast<std::uint32_t>(
      std::countr_zero(device.getBufferMemoryRequirements(buffers[0]).memoryTypeBits));
  const vk::DeviceMemory memory = device.allocateMemory(allocate);
  // 0 and 1 share the first half: 0 is read, then 1 written, with nothing between the two.
  device.bindBufferMemory(buffers[0], memory, 0);
  device.bindBufferMemory(buffers[1], memory, 0);
  device.bindBufferMemory(buffers[2], memory, info.size);
  // Submits a copy with no barrier, semaphore or fence, so nothing orders two such calls on the
  // GPU. The command buffer is handed back because it can be freed only after the work has ended.
  const auto submit_copy = [&](vk::Buffer from, vk::Buffer to) {
    const vk::CommandBuffer cb = begin_single_time_commands(context->command_pool, device);
    cb.copyBuffer(from, to, vk::BufferCopy{0, 0, 256});
    cb.end();
    vk::SubmitInfo submit;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cb;
    context->graphics_queue->submit(submit, nullptr);
    return cb;
  };
  const vk::CommandBuffer read = submit_copy(buffers[0], buffers[2]);
  // Writes through buffer 1 the same 256 bytes that the first copy reads through buffer 0. The
  // handles differ, so the clash shows only when the layer compares memory ranges.
  const vk::CommandBuffer write = submit_copy(buffers[2], buffers[1]);
  // The command buffers, buffers and memory freed below must be out of use first.
  context->wait_idle();
  EXPECT_GT(validation_error_count(), errors_before) << "queue-submit synchronization checks are off";
  // These errors were provoked on purpose, so the baseline moves past them, and a later comparison
  // with errors_before counts only new ones.
  errors_before = validation_error_count();
  device.freeCommandBuffers(context->command_pool, {read, write});
  for (vk::Buffer b : buffers) device.destroyBuffer(b);
  device.freeMemory(memory);
}

} // namespace
} // namespace tvl

namespace tvl {
namespace {

// The program's own path: the context over the Window, and a sampler cache over the Config.
TEST(VulkanContextOverWindow, BuildsOnTheProgramsWindowAndConfig) {
  // Set before the context is built, which is expected to come up with validation enabled.
  setenv(k_validation_env, "1", 1);
  ASSERT_TRUE(test::init_sdl_video()) << SDL_GetError();
  // This test has no fixture, so it keeps its own baseline for the comparison at the end.
  const uint64_t errors_before = validation_error_count();
  {
    // The inner block destroys its objects in reverse order: the sampler cache, the context, the
    // window, the config and then the directory. All are gone before SDL's video subsystem is shut
    // down, as the surface and window depend on it.
    test::TempDir dir("tvl-vk-window");
    Config config(dir / "tarnvale.toml", false);
    config.display.mode = WindowMode::windowed;
    config.display.width = 640;
    config.display.height = 480;
    config.display.size_set = 1;
    // Set far too high on purpose: building the sampler cache has to lower the config's value to
    // the device limit and mark the display settings as changed.
    config.display.anisotropic_filtering = 1000.0f;
    Window window(&config, "Tarnvale 0.7.0");
    VulkanContext context(window);
    EXPECT_EQ(context.window, &window);
    EXPECT_TRUE(context.surface);
    EXPECT_TRUE(context.validation_enabled);
    SamplerCache samplers(context, config);
    EXPECT_EQ(samplers.config, &config);
    EXPECT_EQ(config.display.anisotropic_filtering, context.properties.limits.maxSamplerAnisotropy);
    EXPECT_EQ(config.display.changed, 1);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // Compared after the block has closed, so validation errors raised during teardown count too.
  EXPECT_EQ(validation_error_count(), errors_before);
}

} // namespace
} // namespace tvl
