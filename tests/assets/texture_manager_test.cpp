// Texture manager: bank uploads read back equal to the decoded texels, slot bounds and releases
// through the deletion queue, and streamed frames.
#include <gtest/gtest.h>

#include "assets/object_loader.hpp"
#include "assets/streaming_texture.hpp"
#include "gpu_asset_fixture.hpp"
#include "render/deferred_submissions.hpp"
#include "render/gpu_buffer.hpp"
#include "render/vulkan_context.hpp"

namespace tvl {
namespace {

using test::GpuAssetTest;

using TextureManagerTest = GpuAssetTest;

TEST_F(TextureManagerTest, BankUploadReadsBackTheDecodedTexelsInBothLayouts) {
  for (const std::uint8_t mode : {1, 2}) {
    SCOPED_TRACE(int(mode));
    test::RomGroup group = test::make_texture_group(mode);
    const std::string dir = "TEX" + std::to_string(mode);
    write(dir, group);
    // What the decoder makes of the files, read apart from the upload.
    ObjectLoader reference(0, dir);
    reference.read_index();

    // A group's batched upload is submitted ahead of the frames that sample it, never waited for.
    const std::uint64_t waits = upload_host_waits();
    const int index = load_asset_group(dir, true);
    EXPECT_EQ(upload_host_waits(), waits);
    ObjectLoader& loader = *get_object_loader(index);
    for (int i = 0; i < 2; ++i) {
      EXPECT_FALSE(loader.texture_loader().is_loaded(i)) << "texels are freed once the bank is on the GPU";
      const DecodedTexture& want = *reference.texture_loader().get_texture(i);
      const GpuImage* image = textures->get_prepared_image(make_asset_handle(index, i));
      ASSERT_EQ(image->mip_levels, std::uint32_t(want.large_lod - want.small_lod + 1));
      for (std::uint32_t level = 0; level < image->mip_levels; ++level)
        EXPECT_EQ(test::read_image_level(*context, *image, level), test::level_texels(want, level)) << level;
      const vk::DescriptorImageInfo& combined = textures->sampler_infos[index][std::size_t(i)];
      const vk::DescriptorImageInfo& sampled = textures->sampled_infos[index][std::size_t(i)];
      EXPECT_EQ(combined.imageView, image->view);
      EXPECT_TRUE(combined.sampler);
      EXPECT_EQ(combined.imageLayout, vk::ImageLayout::eShaderReadOnlyOptimal);
      EXPECT_EQ(sampled.imageView, image->view);
      EXPECT_FALSE(sampled.sampler);
    }
  }
}

TEST_F(TextureManagerTest, SlotsAreRangeTestedAndReleasesGoThroughTheDeletionQueue) {
  textures->reserve_bank(7, 10);
  textures->reserve_bank(7, 5);
  ASSERT_EQ(textures->images[7].size(), 10u);
  EXPECT_EQ(textures->sampler_infos[7].size(), 10u);
  EXPECT_EQ(textures->sampled_infos[7][9], vk::DescriptorImageInfo{});

  for (const AssetHandle h : {make_asset_handle(7, 10), make_asset_handle(7, 3), make_asset_handle(-1, 0),
                              make_asset_handle(200, 0), make_asset_handle(7, -1)})
    test::expect_runtime_error([&] { textures->get_prepared_image(h); },
                               "Texture was not prepared prior to use");

  const DecodedTexture t = test::make_rgba_texture(make_asset_handle(7, 3), 4, 4, 1);
  // The first overlay sprite of a texture makes its image in the frame that shows it: submitted
  // ahead of that frame, never waited for.
  const std::uint64_t waits = upload_host_waits();
  GpuImage* first = textures->create_texture_image(t);
  EXPECT_EQ(upload_host_waits(), waits);
  EXPECT_EQ(context->uploads().pending(), 1u);
  EXPECT_EQ(textures->create_texture_image(t), first) << "a second call uploads nothing";
  EXPECT_EQ(context->uploads().pending(), 1u);
  EXPECT_EQ(textures->get_prepared_image(t.handle), first);
  EXPECT_EQ(test::read_image_level(*context, *first, 0), t.texels);

  // Handles outside the bank release nothing.
  for (const AssetHandle h : {make_asset_handle(7, 1 << 20), make_asset_handle(-3, 0),
                              make_asset_handle(7, -1), make_asset_handle(7, 4)})
    textures->release_texture(h);
  EXPECT_TRUE(release_queue().empty());

  textures->release_texture(t.handle);
  EXPECT_EQ(release_queue().images.size(), 1u) << "released, not destroyed";
  EXPECT_EQ(textures->sampler_infos[7][3], vk::DescriptorImageInfo{});
  test::expect_runtime_error([&] { textures->get_prepared_image(t.handle); },
                             "Texture was not prepared prior to use");

  textures->release_bank(12);
  EXPECT_EQ(release_queue().images.size(), 1u);
  EXPECT_TRUE(textures->images[12].empty());
  textures->release_bank(7);
  EXPECT_TRUE(textures->images[7].empty());
  EXPECT_TRUE(textures->sampler_infos[7].empty());
  release_queue().flush();
}

TEST_F(TextureManagerTest, StreamingTextureReusesItsTwoImagesAndTakesALargerFrame) {
  const DecodedTexture a = test::make_rgba_texture(make_asset_handle(9, 0), 8, 8, 1);
  const DecodedTexture b = test::make_rgba_texture(make_asset_handle(9, 1), 8, 8, 2);
  const DecodedTexture c = test::make_rgba_texture(make_asset_handle(9, 2), 32, 16, 3);
  const auto stream = textures->create_streaming_texture();

  textures->upload_streaming_texture(a, *stream);
  textures->upload_streaming_texture(b, *stream);
  const GpuImage* image_a = textures->get_prepared_image(a.handle);
  textures->upload_streaming_texture(a, *stream);
  EXPECT_EQ(stream->current, 0u) << "A is still resident: nothing uploaded";
  EXPECT_EQ(textures->get_prepared_image(a.handle), image_a);
  EXPECT_EQ(test::read_image_level(*context, *textures->get_prepared_image(b.handle), 0), b.texels);

  // C is larger than every earlier frame: the staging buffer grows and A's image is retired.
  textures->upload_streaming_texture(c, *stream);
  EXPECT_GE(stream->staging->element_size, c.texels.size());
  EXPECT_FALSE(textures->images[9][0]) << "C took buffer 0 from A";
  EXPECT_EQ(release_queue().images.size(), 1u) << "A's image no longer fits and is released, not reused";
  const GpuImage* image_c = textures->get_prepared_image(c.handle);
  EXPECT_EQ(image_c->extent, (vk::Extent3D{32, 16, 1}));
  EXPECT_EQ(test::read_image_level(*context, *image_c, 0), c.texels);
  EXPECT_EQ(textures->sampler_infos[9][2].imageView, image_c->view);

  // A again takes buffer 1 and B's image, which fits.
  const GpuImage* image_b = textures->get_prepared_image(b.handle);
  textures->upload_streaming_texture(a, *stream);
  EXPECT_EQ(textures->get_prepared_image(a.handle), image_b);
  EXPECT_FALSE(textures->images[9][1]);
  EXPECT_EQ(test::read_image_level(*context, *image_b, 0), a.texels);

  StreamingTexture stranger(*context, *textures);
  textures->release_streaming_texture(&stranger);
  EXPECT_EQ(textures->streaming_textures.size(), 1u);
  // What was released before goes first, so what follows is the stream's own.
  context->device.waitIdle();
  release_queue().flush();
  const vk::DeviceSize bytes_held = context->allocator->allocated_bytes();
  textures->release_streaming_texture(stream.get());
  EXPECT_TRUE(textures->streaming_textures.empty());
  EXPECT_FALSE(textures->images[9][0]);
  EXPECT_FALSE(textures->images[9][2]);
  // The images and staging buffer are held by the frame slot's queue and by an empty submission
  // after the uploads, and go once both are done with them, without a wait.
  EXPECT_TRUE(release_queue().images.empty());
  EXPECT_TRUE(release_queue().buffers.empty());
  EXPECT_EQ(release_queue().callbacks.size(), 1u);
  EXPECT_GE(context->uploads().pending(), 1u);
  release_queue().flush();
  EXPECT_EQ(context->allocator->allocated_bytes(), bytes_held) << "the submission still holds them";
  context->device.waitIdle();
  context->collect_finished_uploads();
  EXPECT_EQ(context->uploads().pending(), 0u);
  EXPECT_LT(context->allocator->allocated_bytes(), bytes_held)
      << "both buffers' images and the staging buffer";
  release_queue().flush();
}

// A stream forgets a frame once the frame's slot no longer holds its upload: the bank released,
// replaced by another group's, or the slot filled by another stream. The frame streamed again is
// uploaded again, not taken for resident, and letting the stream go takes nothing from the slot's
// new owner.
TEST_F(TextureManagerTest, AStreamForgetsTheFramesOfASlotThatNoLongerHoldsThem) {
  const DecodedTexture a = test::make_rgba_texture(make_asset_handle(9, 1), 8, 8, 1);
  const DecodedTexture b = test::make_rgba_texture(make_asset_handle(9, 2), 8, 8, 2);
  const auto stream = textures->create_streaming_texture();
  ASSERT_TRUE(textures->upload_streaming_texture(a, *stream));
  ASSERT_TRUE(textures->upload_streaming_texture(b, *stream));
  // The group unloaded, and loaded again under the same number.
  textures->release_bank(9);
  EXPECT_EQ(stream->handles[0], no_asset);
  EXPECT_EQ(stream->handles[1], no_asset);
  ASSERT_TRUE(textures->upload_streaming_texture(a, *stream));
  EXPECT_EQ(test::read_image_level(*context, *textures->get_prepared_image(a.handle), 0), a.texels);

  // The number given to another group, whose pictures stay its own.
  const DecodedTexture other = test::make_rgba_texture(make_asset_handle(9, 1), 8, 8, 9);
  std::vector<std::unique_ptr<GpuImage>> bank(3);
  bank[1] = std::make_unique<GpuImage>(*context, *samplers, other);
  const GpuImage* owned = bank[1].get();
  textures->set_bank_images(9, std::move(bank));
  EXPECT_EQ(stream->handles[0], no_asset) << "a's upload went through buffer 0";

  // Another stream's upload of the same frame.
  const auto second = textures->create_streaming_texture();
  ASSERT_TRUE(textures->upload_streaming_texture(b, *stream));
  ASSERT_TRUE(textures->upload_streaming_texture(b, *second));
  EXPECT_EQ(stream->handles[1], no_asset) << "b's upload went through buffer 1";
  const GpuImage* second_b = textures->get_prepared_image(b.handle);

  textures->release_streaming_texture(stream.get());
  EXPECT_EQ(textures->resident_image(other.handle), owned);
  EXPECT_EQ(textures->resident_image(b.handle), second_b);
  textures->release_streaming_texture(second.get());
  context->device.waitIdle();
  release_queue().flush();
}

int fence_waits = 0;
PFN_vkWaitForFences real_wait_for_fences = nullptr;
VKAPI_ATTR VkResult VKAPI_CALL counted_wait_for_fences(VkDevice device, std::uint32_t count,
                                                       const VkFence* fences, VkBool32 all,
                                                       std::uint64_t timeout) {
  ++fence_waits;
  return real_wait_for_fences(device, count, fences, all, timeout);
}
int queue_waits = 0;
PFN_vkQueueWaitIdle real_queue_wait = nullptr;
VKAPI_ATTR VkResult VKAPI_CALL counted_queue_wait(VkQueue queue) {
  ++queue_waits;
  return real_queue_wait(queue);
}
PFN_vkGetFenceStatus real_fence_status = nullptr;
VKAPI_ATTR VkResult VKAPI_CALL fence_not_ready(VkDevice, VkFence) { return VK_NOT_READY; }

// A movie frame's upload is submitted ahead of the frame that samples it and never waited for on
// the frame path: each upload's fence covers the queue's earlier frames too. A buffer whose last
// upload the GPU has not finished defers the frame (the picture before stays) unless asked to wait,
// and then only that upload is waited for.
TEST_F(TextureManagerTest, AMovieFrameReleasedWithItsBankOutlivesItsCopyWhenNoFrameIsDrawn) {
  const DecodedTexture a = test::make_rgba_texture(make_asset_handle(9, 0), 8, 8, 1);
  const auto stream = textures->create_streaming_texture();
  // The copy into the frame's image runs under a fence of its own, which nothing has checked yet.
  ASSERT_TRUE(textures->upload_streaming_texture(a, *stream));
  // A scene unload releases the clip's bank, and with no frame drawn since (a minimised window)
  // the frame queues let their releases go at once.
  textures->release_bank(9);
  deletion->flush_finished();
  EXPECT_EQ(validation_error_count(), errors_before) << "the image went while its copy could still run";
  textures->release_streaming_texture(stream.get());
}

TEST_F(TextureManagerTest, StreamedFramesAreNotWaitedForAndABusyBufferDefersItsFrame) {
  std::vector<DecodedTexture> frames;
  for (std::uint8_t i = 0; i < 4; ++i)
    frames.push_back(test::make_rgba_texture(make_asset_handle(9, i), 8, 8, std::uint8_t(10 + i)));
  const auto stream = textures->create_streaming_texture();
  auto& d = VULKAN_HPP_DEFAULT_DISPATCHER;
  real_wait_for_fences = d.vkWaitForFences;
  real_queue_wait = d.vkQueueWaitIdle;
  real_fence_status = d.vkGetFenceStatus;
  fence_waits = 0;
  queue_waits = 0;
  d.vkWaitForFences = counted_wait_for_fences;
  d.vkQueueWaitIdle = counted_queue_wait;
  // In a running program a buffer comes round again a frame or more after its upload; the device
  // wait (not a fence wait) stands in for that frame, so a slow machine's GPU cannot defer frame 2.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(textures->upload_streaming_texture(frames[std::size_t(i)], *stream)) << i;
    context->device.waitIdle();
  }
  EXPECT_EQ(fence_waits, 0);
  EXPECT_EQ(queue_waits, 0);

  // Buffer 1 last took frame 1; while its copy seems to run, frame 3 is deferred.
  d.vkGetFenceStatus = fence_not_ready;
  EXPECT_FALSE(textures->upload_streaming_texture(frames[3], *stream));
  EXPECT_EQ(fence_waits, 0);
  EXPECT_EQ(stream->current, 1u);
  EXPECT_EQ(stream->handles[1], frames[1].handle) << "frame 1 stays where it was";
  EXPECT_TRUE(textures->get_prepared_image(frames[1].handle));
  EXPECT_TRUE(textures->upload_streaming_texture(frames[2], *stream)) << "a resident frame costs nothing";
  EXPECT_TRUE(textures->upload_streaming_texture(frames[3], *stream, StreamingUpload::wait));
  d.vkGetFenceStatus = real_fence_status;
  EXPECT_EQ(fence_waits, 1) << "the busy buffer's own upload";
  d.vkWaitForFences = real_wait_for_fences;
  d.vkQueueWaitIdle = real_queue_wait;
  EXPECT_EQ(queue_waits, 0);

  for (const std::size_t i : {std::size_t(2), std::size_t(3)})
    EXPECT_EQ(test::read_image_level(*context, *textures->get_prepared_image(frames[i].handle), 0),
              frames[i].texels);
  textures->release_streaming_texture(stream.get());
  release_queue().flush();
}

} // namespace
} // namespace tvl
