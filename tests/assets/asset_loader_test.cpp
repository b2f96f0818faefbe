// Asset loader and upload worker: a background load while frames present, installation, release
// through the frame queues, request bookkeeping, and failures the requester sees.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "assets/asset_loader.hpp"
#include "assets/gpu_model.hpp"
#include "assets/object_loader.hpp"
#include "gpu_asset_fixture.hpp"
#include "render/gpu_buffer.hpp"
#include "render/gpu_image.hpp"
#include "render/swapchain_manager.hpp"
#include "render/vulkan_context.hpp"
#include "support/eventually.hpp"

namespace tvl {
namespace {

using test::GpuAssetTest;

using AssetLoaderTest = GpuAssetTest;

// Waits for the request, however long a loaded machine takes over it, as long as the upload
// thread moves on (takes a request, settles one); `meanwhile` runs at every look. A thread that
// stands still in a minute the program had to run fails the test, saying where it stood.
bool finishes(AssetLoader& loader, std::int32_t id, const std::function<void()>& meanwhile = {}) {
  const auto moving = [&loader] {
    return std::tuple(loader.settled_requests(), loader.has_requests(), loader.busy());
  };
  if (test::eventually_while_moving(
          [&] {
            if (meanwhile) meanwhile();
            return loader.is_request_done(id);
          },
          moving, std::chrono::seconds(60)))
    return true;
  const auto [settled, queued, busy] = moving();
  ADD_FAILURE() << "Request " << id
                << " did not finish: the upload thread stood still in a minute the program had to run, with "
                << settled << " requests settled, " << (queued ? "requests queued" : "none queued") << " and "
                << (busy ? "one in progress" : "none in progress");
  return false;
}

std::unique_ptr<AssetLoadResult> wait_for_result(AssetLoader& loader, std::int32_t id) {
  finishes(loader, id);
  return loader.take_result(id);
}

std::int32_t queue(AssetLoader& loader, std::vector<std::string> names, std::int32_t flags) {
  return loader.queue_request(std::move(names), flags);
}

TEST_F(AssetLoaderTest, BackgroundLoadWhileFramesPresentThenInstallDrawAndRelease) {
  std::uint8_t resized = 0;
  SwapchainManager manager(gpu->window, &resized, *context, display);
  deletion->swapchain_manager = &manager;
  AssetLoader loader(*context, *samplers);
  test::RomGroup older = test::make_texture_group(1);
  test::RomGroup newer = test::make_texture_group(2);
  write("BG1", older);
  write("BG2", newer);

  // One frame as the main loop runs it: the queue of this frame slot is flushed after its end.
  int frames = 0;
  const auto present = [&](const auto& record) {
    vk::CommandBuffer cb;
    manager.begin_frame(cb);
    if (!cb) return;
    const std::uint32_t f = manager.frame_index;
    record(cb);
    manager.swapchain->begin_render_pass(manager.image_index, cb);
    manager.swapchain->end_render_pass(cb);
    manager.end_frame();
    deletion->frames[f].flush();
    ++frames;
  };
  const auto nothing = [](vk::CommandBuffer) {};

  std::vector<std::string> names{"BG1", "BG2"};
  const std::int32_t id = loader.queue_request(std::move(names), asset_load_textures | asset_load_models | 8);
  EXPECT_TRUE(names.empty());
  finishes(loader, id, [&] { present(nothing); });
  std::unique_ptr<AssetLoadResult> result = loader.take_result(id);
  ASSERT_TRUE(result);
  ASSERT_FALSE(result->failed()) << result->error;
  ASSERT_EQ(result->groups.size(), 2u);
  EXPECT_EQ(result->groups[0].loader->directory(), "BG1");
  EXPECT_EQ(result->groups[1].loader->mode(), 2);
  EXPECT_FALSE(result->groups[0].loader->texture_loader().is_loaded(0)) << "texels released after the upload";

  const std::vector<int> indices = install_loaded_asset_groups(*result);
  delete_asset_load_result(std::move(result));
  ASSERT_EQ(indices, (std::vector<int>{0, 1}));
  for (const int index : indices) {
    ObjectLoader reference(0, get_object_loader(index)->directory());
    reference.read_index();
    for (int i = 0; i < 2; ++i) {
      const DecodedTexture& want = *reference.texture_loader().get_texture(i);
      const GpuImage* image = textures->get_prepared_image(make_asset_handle(index, i));
      // The software driver's frames are BGRA: its textures follow them.
      EXPECT_EQ(image->format, manager.swapchain->color_format);
      for (std::uint32_t level = 0; level < image->mip_levels; ++level) {
        // In the byte order of the image's format, which follows the swapchain's on this driver.
        const std::vector<std::uint8_t> texels = test::level_texels(want, level);
        std::vector<std::uint8_t> held(texels.size());
        copy_texels(held.data(), texels.data(), texels.size(), static_cast<vk::Format>(want.vk_format),
                    image->format);
        EXPECT_EQ(test::read_image_level(*context, *image, level), held);
      }
      EXPECT_EQ(textures->sampler_infos[std::size_t(index)][std::size_t(i)].imageView, image->view);
    }
    const GpuModel* model = models->get_model(make_asset_handle(index, 0));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->loader_index, index);
    EXPECT_EQ(model->texture_slots, (std::vector<std::uint16_t>{1}));
  }

  // A frame reads the newer group's model, then the next frame releases both banks before it
  // records: nothing is destroyed until the frame that read it has ended.
  GpuModel& used = *models->get_model(make_asset_handle(1, 0));
  GpuBuffer host(*context, used.vertex_buffer->size, vk::BufferUsageFlagBits::eTransferDst,
                 vk::MemoryPropertyFlagBits::eHostVisible | vk::MemoryPropertyFlagBits::eHostCoherent,
                 k_allocation_mapped | k_allocation_host_access_random);
  present([&](vk::CommandBuffer cb) {
    cb.copyBuffer(used.vertex_buffer->buffer, host.buffer, vk::BufferCopy{0, 0, used.vertex_buffer->size});
  });
  std::uint32_t released_into = 2;
  present([&](vk::CommandBuffer) {
    models->release_bank(1);
    textures->release_bank(1);
    released_into = 1 - manager.frame_index;
    EXPECT_EQ(deletion->frames[released_into].buffers.size(), 2u);
    EXPECT_EQ(deletion->frames[released_into].images.size(), 2u);
  });
  ASSERT_LT(released_into, 2u);
  EXPECT_FALSE(deletion->frames[released_into].empty()) << "kept while the frame that read them may run";
  present(nothing);
  EXPECT_TRUE(deletion->frames[released_into].empty());
  EXPECT_GE(frames, 3);
  context->device.waitIdle();
  deletion->swapchain_manager = nullptr;
}

// The semaphores each submission signals and waits on (with the wait's stages), from any thread.
struct SubmitLog {
  struct Wait {
    VkSemaphore semaphore;
    std::uint64_t stages;
  };
  std::mutex mutex;
  std::vector<VkSemaphore> signalled;
  std::vector<Wait> waits;
};
SubmitLog* submit_log = nullptr;
PFN_vkQueueSubmit real_submit = nullptr;
PFN_vkQueueSubmit2 real_submit2 = nullptr;

VKAPI_ATTR VkResult VKAPI_CALL logged_submit(VkQueue queue, std::uint32_t count, const VkSubmitInfo* infos,
                                             VkFence fence) {
  {
    std::lock_guard lock(submit_log->mutex);
    for (std::uint32_t i = 0; i < count; ++i) {
      for (std::uint32_t s = 0; s < infos[i].signalSemaphoreCount; ++s)
        submit_log->signalled.push_back(infos[i].pSignalSemaphores[s]);
      for (std::uint32_t w = 0; w < infos[i].waitSemaphoreCount; ++w)
        submit_log->waits.push_back({infos[i].pWaitSemaphores[w], infos[i].pWaitDstStageMask[w]});
    }
  }
  return real_submit(queue, count, infos, fence);
}

VKAPI_ATTR VkResult VKAPI_CALL logged_submit2(VkQueue queue, std::uint32_t count, const VkSubmitInfo2* infos,
                                              VkFence fence) {
  {
    std::lock_guard lock(submit_log->mutex);
    for (std::uint32_t i = 0; i < count; ++i) {
      for (std::uint32_t s = 0; s < infos[i].signalSemaphoreInfoCount; ++s)
        submit_log->signalled.push_back(infos[i].pSignalSemaphoreInfos[s].semaphore);
      for (std::uint32_t w = 0; w < infos[i].waitSemaphoreInfoCount; ++w)
        submit_log->waits.push_back(
            {infos[i].pWaitSemaphoreInfos[w].semaphore, infos[i].pWaitSemaphoreInfos[w].stageMask});
    }
  }
  return real_submit2(queue, count, infos, fence);
}

// A transfer queue of its own (in the graphics family, as on most desktop GPUs): every upload
// phase signals a semaphore that a graphics submission waits on before the result is posted, so
// the frames that sample it see the writes. The driver here has one queue, so the hand-over is
// asked for on it; validation checks the barriers and semaphores it records.
TEST_F(AssetLoaderTest, AQueueOfItsOwnHandsUploadsToTheGraphicsQueueThroughASemaphore) {
  test::RomGroup group = test::make_texture_group(1);
  write("HANDOVER", group);
  context->upload_handover = UploadHandover::semaphore;
  SubmitLog log;
  submit_log = &log;
  auto& d = VULKAN_HPP_DEFAULT_DISPATCHER;
  real_submit = d.vkQueueSubmit;
  real_submit2 = d.vkQueueSubmit2;
  d.vkQueueSubmit = logged_submit;
  d.vkQueueSubmit2 = logged_submit2;
  std::unique_ptr<AssetLoadResult> result;
  {
    AssetLoader loader(*context, *samplers);
    result = wait_for_result(loader, queue(loader, {"HANDOVER"}, asset_load_textures | asset_load_models));
  }
  d.vkQueueSubmit = real_submit;
  d.vkQueueSubmit2 = real_submit2;
  submit_log = nullptr;
  context->upload_handover = UploadHandover::same_queue;
  ASSERT_TRUE(result);
  ASSERT_FALSE(result->failed()) << result->error;

  constexpr std::uint64_t fragment_shader = VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
  constexpr std::uint64_t vertex_input = VK_PIPELINE_STAGE_2_VERTEX_INPUT_BIT;
  ASSERT_EQ(log.signalled.size(), 2u) << "one hand-over for the textures, one for the models";
  ASSERT_EQ(log.waits.size(), 2u);
  EXPECT_EQ(log.waits[0].semaphore, log.signalled[0]);
  EXPECT_EQ(log.waits[0].stages, fragment_shader);
  EXPECT_EQ(log.waits[1].semaphore, log.signalled[1]);
  EXPECT_EQ(log.waits[1].stages, vertex_input);

  ObjectLoader reference(0, "HANDOVER");
  reference.read_index();
  const LoadedAssetGroup& loaded = result->groups[0];
  for (int i = 0; i < 2; ++i) {
    const GpuImage& image = *loaded.images[std::size_t(i)];
    const DecodedTexture& want = *reference.texture_loader().get_texture(i);
    for (std::uint32_t level = 0; level < image.mip_levels; ++level)
      EXPECT_EQ(test::read_image_level(*context, image, level), test::level_texels(want, level));
  }
  ASSERT_TRUE(loaded.models[0] && loaded.models[0]->vertex_buffer);
}

TEST_F(AssetLoaderTest, RequestIdsResultsAndStop) {
  test::RomGroup group = test::make_texture_group(2);
  write("IDX", group);
  AssetLoader loader(*context, *samplers);
  const std::int32_t empty = queue(loader, {}, asset_load_textures);
  const std::int32_t index_only = queue(loader, {"IDX"}, 0);
  EXPECT_EQ(empty, 1);
  EXPECT_EQ(index_only, 2);

  std::unique_ptr<AssetLoadResult> result = wait_for_result(loader, empty);
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->failed());
  EXPECT_TRUE(result->groups.empty());
  EXPECT_FALSE(loader.is_request_done(empty));
  EXPECT_FALSE(loader.take_result(empty)) << "a result is taken once";
  EXPECT_FALSE(loader.take_result(99));

  result = wait_for_result(loader, index_only);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->groups.size(), 1u);
  EXPECT_EQ(result->groups[0].loader->object_count(), 1);
  EXPECT_TRUE(result->groups[0].models.empty());
  EXPECT_TRUE(result->groups[0].images.empty());

  EXPECT_THROW(AssetLoader::create_command_pool(*context, 2), std::invalid_argument);
  EXPECT_THROW(loader.command_pool(0), std::invalid_argument);
  loader.stop();
  loader.stop();
  // Queued after the stop: never processed, freed with the loader.
  const std::int32_t late = queue(loader, {"IDX"}, asset_load_textures);
  EXPECT_FALSE(loader.is_request_done(late));
}

TEST_F(AssetLoaderTest, DataFilesComeWithTheGroupsWholeCutOrNotFound) {
  test::RomGroup group = test::make_texture_group(1);
  write("TRACK", group);
  std::string bytes(300, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  std::ofstream(folder("TRACK") / "road.rom", std::ios::binary) << bytes;
  std::ofstream(folder("TRACK") / "empty.rom", std::ios::binary);
  AssetLoader loader(*context, *samplers);

  std::vector<AssetFileRead> files{{"TRACK/road.rom", 1000},
                                   {"TRACK/road.rom", 100},
                                   {"TRACK/empty.rom", 100},
                                   {"TRACK/none.rom", 100},
                                   {"../outside.rom", 100}};
  std::unique_ptr<AssetLoadResult> result =
      wait_for_result(loader, loader.queue_request({"TRACK"}, asset_load_textures, std::move(files)));
  ASSERT_TRUE(result);
  ASSERT_FALSE(result->failed()) << result->error;
  ASSERT_EQ(result->groups.size(), 1u);
  struct Want {
    bool found;
    std::uint64_t size;
    std::string bytes;
  };
  const Want want[] = {
      {true, 300, bytes}, {true, 300, bytes.substr(0, 100)}, {true, 0, ""}, {false, 0, ""}, {false, 0, ""}};
  ASSERT_EQ(result->files.size(), std::size(want));
  for (std::size_t k = 0; k < std::size(want); ++k) {
    SCOPED_TRACE(result->files[k].name);
    EXPECT_EQ(result->files[k].found, want[k].found);
    EXPECT_EQ(result->files[k].size, want[k].size);
    EXPECT_EQ(result->files[k].bytes, want[k].bytes);
  }

  // A failed group fails the request, files and all.
  files = {{"TRACK/road.rom", 1000}};
  result = wait_for_result(loader, loader.queue_request({"MISSING"}, 0, std::move(files)));
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->failed());
  EXPECT_TRUE(result->files.empty());
}

TEST_F(AssetLoaderTest, FailuresPostAFailedResultAndLeakNothing) {
  test::RomGroup good = test::make_texture_group(1);
  write("GOOD", good);
  test::RomGroup damaged = test::make_texture_group(1);
  damaged.objects[0].parts[0].triangles[0].texture = 9;
  write("DAMAGED", damaged);
  AssetLoader loader(*context, *samplers);
  GpuAllocator& allocator = *context->allocator;

  struct Case {
    const char* group;
    bool full_gpu;
    const char* error_part;
  };
  const Case cases[] = {
      {"MISSING", false, "Asset group \"MISSING\""},
      {"DAMAGED", false, "triangle 0 names texture 9 of 2"},
      {"GOOD", true, "OutOfDeviceMemory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    const vk::DeviceSize before = allocator.allocated_bytes();
    if (c.full_gpu) allocator.set_allocation_limit(before + 1);
    std::unique_ptr<AssetLoadResult> result = wait_for_result(loader, queue(loader, {"GOOD", c.group}, 11));
    allocator.set_allocation_limit(std::nullopt);
    ASSERT_TRUE(result) << "a failed request still answers";
    EXPECT_TRUE(result->failed());
    EXPECT_NE(result->error.find(c.error_part), std::string::npos) << result->error;
    EXPECT_TRUE(result->groups.empty());
    EXPECT_EQ(allocator.allocated_bytes(), before) << "nothing of the failed request stays on the GPU";
  }

  std::unique_ptr<AssetLoadResult> result = wait_for_result(loader, queue(loader, {"GOOD"}, 11));
  ASSERT_TRUE(result) << "the upload thread lives on";
  EXPECT_FALSE(result->failed()) << result->error;
  EXPECT_TRUE(result->groups[0].models[0]->vertex_buffer);
}

TEST_F(AssetLoaderTest, RequestsReadTheirGameAndAbandonedResultsAreFreed) {
  // The newer game's files lie below its variant folder, where this group is not.
  store_.set_installed_variant(2, GameVariant::neovis);
  test::RomGroup group = test::make_texture_group(1);
  write("OLDER", group);
  AssetLoader loader(*context, *samplers);
  GpuAllocator& allocator = *context->allocator;
  const vk::DeviceSize before = allocator.allocated_bytes();

  // The upload of the first request waits for the queue; the second, queued in the older game,
  // is read only after a switch to the newer game.
  active_game = 1;
  std::int32_t later = 0;
  {
    const auto held = context->transfer_queue->hold();
    queue(loader, {"OLDER"}, asset_load_textures);
    later = queue(loader, {"OLDER"}, 0);
    active_game = 2;
  }
  std::unique_ptr<AssetLoadResult> result = wait_for_result(loader, later);
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->failed()) << result->error;

  // A finished result nobody takes gives its GPU memory back when the requests are abandoned,
  // as at a game switch.
  active_game = 1;
  const std::int32_t untaken = queue(loader, {"OLDER"}, asset_load_textures | asset_load_models);
  ASSERT_TRUE(finishes(loader, untaken));
  EXPECT_GT(allocator.allocated_bytes(), before);
  loader.abandon_requests();
  EXPECT_FALSE(loader.is_request_done(untaken));
  EXPECT_EQ(allocator.allocated_bytes(), before);
}

} // namespace
} // namespace tvl
