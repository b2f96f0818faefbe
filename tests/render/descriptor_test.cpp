// Descriptor layouts, the growable allocator, and writers, on the software driver.
#include <gtest/gtest.h>

#include "core/settings_records.hpp"
#include "render/descriptor_allocator.hpp"
#include "render/descriptor_layout_builder.hpp"
#include "render/descriptor_writer.hpp"
#include "render/gpu_buffer.hpp"
#include "render/gpu_image.hpp"
#include "render/sampler_cache.hpp"
#include "render_test_support.hpp"

namespace tvl {
namespace {

using test::GpuTest;

// Runs on the context that GpuTest provides and adds the one-buffer layout that several tests
// share. A test that builds a layout also destroys its Vulkan handle itself, passing
// layout->handle to destroy_descriptor_set_layout as its last step, once the allocator has no more
// sets to serve from it.
class DescriptorTest : public GpuTest {
protected:
  // One uniform buffer at binding 0, so a set of this layout costs a pool exactly one descriptor.
  // The builder's second argument is the number of bindings it will describe.
  std::unique_ptr<DescriptorSetLayout> uniform_layout() {
    DescriptorLayoutBuilder builder(*context, 1);
    builder.set_binding(0, vk::DescriptorType::eUniformBuffer, vk::ShaderStageFlagBits::eVertex, 1);
    return builder.build();
  }
};

// Growth is by half with the fraction dropped, and sets_per_pool already names the size of the
// next pool: the first holds 2 sets, so it reads 2 * 1.5 = 3. The third allocation finds no room,
// which moves the first pool to full_pools and creates one of 3 sets, leaving 4.5 cut to 4.
TEST_F(DescriptorTest, FullPoolGrowsANewOneAndResetReadiesAll) {
  auto layout = uniform_layout();
  DescriptorAllocator allocator(*context, 2, {}, {{vk::DescriptorType::eUniformBuffer, 1.0f}});
  EXPECT_EQ(allocator.sets_per_pool, 3u);
  ASSERT_EQ(allocator.ready_pools.size(), 1u);
  const vk::DescriptorPool first = allocator.ready_pools[0];

  vk::DescriptorSet sets[3];
  allocator.allocate(layout->handle, 0, sets[0]);
  allocator.allocate(layout->handle, 0, sets[1]);
  // Two sets use the pool up exactly, yet it counts as full only once an allocation fails to fit.
  EXPECT_TRUE(allocator.full_pools.empty());
  allocator.allocate(layout->handle, 0, sets[2]);
  ASSERT_EQ(allocator.full_pools.size(), 1u);
  EXPECT_EQ(allocator.full_pools[0], first);
  ASSERT_EQ(allocator.ready_pools.size(), 1u);
  const vk::DescriptorPool second = allocator.ready_pools[0];
  EXPECT_NE(second, first);
  EXPECT_EQ(allocator.sets_per_pool, 4u);
  for (const auto set : sets) EXPECT_TRUE(set);

  // The full pool is appended to the ready ones, which puts it at the back, where allocation takes
  // its pool from. Sets handed out earlier are no longer valid after this.
  allocator.reset();
  EXPECT_TRUE(allocator.full_pools.empty());
  ASSERT_EQ(allocator.ready_pools.size(), 2u);
  EXPECT_EQ(allocator.ready_pools.back(), first) << "the last appended pool serves next";
  vk::DescriptorSet again;
  allocator.allocate(layout->handle, 0, again);
  EXPECT_EQ(allocator.ready_pools.back(), first);
  EXPECT_EQ(allocator.ready_pools.size(), 2u);

  destroy_descriptor_set_layout(context->device, layout->handle);
}

// Drivers may hold a pool to its descriptor counts as well as its set count; the allocator
// does so whatever the driver.
TEST_F(DescriptorTest, APoolIsFullWhenADescriptorTypeRunsOut) {
  DescriptorLayoutBuilder builder(*context, 2);
  builder.set_binding(0, vk::DescriptorType::eUniformBuffer, vk::ShaderStageFlagBits::eVertex, 1);
  builder.set_binding(1, vk::DescriptorType::eUniformBuffer, vk::ShaderStageFlagBits::eVertex, 2);
  auto layout = builder.build();
  // Four sets of one uniform buffer each: room for one set of three.
  DescriptorAllocator allocator(*context, 4, {}, {{vk::DescriptorType::eUniformBuffer, 1.0f}});
  // Nothing is queued on this writer, so allocate_and_update only allocates. A set needs 1 + 2 = 3
  // uniform buffers and the pool has 4 * 1.0 = 4, so the second set finds a single one left.
  DescriptorWriter writer(*layout, allocator);
  vk::DescriptorSet sets[2];
  writer.allocate_and_update(sets[0]);
  EXPECT_TRUE(allocator.full_pools.empty());
  writer.allocate_and_update(sets[1]);
  EXPECT_EQ(allocator.full_pools.size(), 1u);
  allocator.reset();
  writer.allocate_and_update(sets[0]);
  EXPECT_EQ(allocator.full_pools.size(), 0u) << "a reset gives the descriptors back";
  destroy_descriptor_set_layout(context->device, layout->handle);
}

// Follows the growth to its ceiling: 1000 * 1.5 = 1500, then 2250, then 3375; the next step, 5062,
// passes the limit and becomes 4092, where the size stays.
TEST_F(DescriptorTest, PoolGrowthAndSizes) {
  DescriptorAllocatorBuilder builder(*context, 2);
  builder.add_ratio(vk::DescriptorType::eUniformBuffer, 1.0f)
      .add_ratio(vk::DescriptorType::eCombinedImageSampler, 0.01f)
      .set_max_sets(1000);
  auto allocator = builder.build();
  // The first pool (1000 sets) is ready; every later one is created at the current size.
  std::vector<uint32_t> sizes;
  for (int i = 0; i < 6; ++i) {
    // Read before get_pool, while it still holds the size of the pool that call is about to
    // create. The first round is left out because it hands over the pool made by build().
    if (i > 0) sizes.push_back(allocator->sets_per_pool);
    context->device.destroyDescriptorPool(allocator->get_pool());
  }
  EXPECT_EQ(sizes, (std::vector<uint32_t>{1500, 2250, 3375, 4092, 4092}));
}

TEST_F(DescriptorTest, WriterUpdatesTwoSetsAlike) {
  auto layout = uniform_layout();
  DescriptorAllocator allocator(*context, 4, {}, {{vk::DescriptorType::eUniformBuffer, 1.0f}});
  // Two elements of 496 bytes. A uniform descriptor's offset must be a multiple of the device's
  // alignment, so element 1 is located by uniforms.stride and not by 496: an alignment of 256
  // would put it at 512.
  GpuBuffer uniforms(*context, 496, 2, vk::BufferUsageFlagBits::eUniformBuffer,
                     vk::MemoryPropertyFlagBits::eHostVisible, context->uniform_buffer_alignment,
                     k_allocation_mapped | k_allocation_host_access_sequential_write);
  vk::DescriptorBufferInfo info;
  make_element_buffer_info(uniforms.buffer, uniforms.stride, info, 1);
  DescriptorWriter writer(*layout, allocator);
  writer.write_buffer(info);
  EXPECT_EQ(writer.write_count, 1u);
  EXPECT_EQ(writer.writes[0].descriptorType, vk::DescriptorType::eUniformBuffer);
  vk::DescriptorSet first;
  vk::DescriptorSet second;
  writer.allocate_and_update(first);
  writer.allocate_and_update(second);
  EXPECT_NE(first, second);
  // The queued write is kept between the calls and only its target set changes, so both sets get
  // the same buffer and the write ends up naming the later one.
  EXPECT_EQ(writer.writes[0].dstSet, second);
  destroy_descriptor_set_layout(context->device, layout->handle);
}

// Builds, writes and allocates a set of the object renderer's shape on the context.
void write_object_shaped_set(VulkanContext& context) {
  DisplaySettings display;
  SamplerCache samplers(context, display);
  std::unique_ptr<GpuImage> filler;
  make_default_gpu_image(filler, context, samplers);

  DescriptorLayoutBuilder builder(context, 4);
  builder.set_binding(0, vk::DescriptorType::eUniformBuffer, vk::ShaderStageFlagBits::eFragment, 1);
  builder.set_binding(1, vk::DescriptorType::eSampler, vk::ShaderStageFlagBits::eFragment, 8);
  builder.set_binding(2, vk::DescriptorType::eCombinedImageSampler, vk::ShaderStageFlagBits::eFragment, 1);
  builder.set_binding(3, vk::DescriptorType::eSampledImage, vk::ShaderStageFlagBits::eFragment, 45);
  // A request only: the flag reaches binding_flags if the context reports the feature, which the
  // check on binding 1 reads back.
  for (uint32_t i = 1; i <= 3; ++i) builder.set_partially_bound(i);
  const bool partial = context.descriptor_indexing.descriptor_binding_partially_bound;
  EXPECT_EQ(static_cast<bool>(builder.binding_flags[1] & vk::DescriptorBindingFlagBits::ePartiallyBound),
            partial);
  auto layout = builder.build();
  EXPECT_EQ(layout->variable_descriptor_count, 0u);

  // Each ratio equals what one set of this layout uses, so a pool for 4 sets gets 4, 32, 4 and 180
  // descriptors and runs out of sets and descriptors together.
  auto allocator = DescriptorAllocatorBuilder(context, 4)
                       .add_ratio(vk::DescriptorType::eUniformBuffer, 1.0f)
                       .add_ratio(vk::DescriptorType::eSampler, 8.0f)
                       .add_ratio(vk::DescriptorType::eCombinedImageSampler, 1.0f)
                       .add_ratio(vk::DescriptorType::eSampledImage, 45.0f)
                       .set_max_sets(4)
                       .build();
  GpuBuffer uniforms(context, 64, vk::BufferUsageFlagBits::eUniformBuffer,
                     vk::MemoryPropertyFlagBits::eHostVisible,
                     k_allocation_mapped | k_allocation_host_access_sequential_write);
  vk::DescriptorBufferInfo buffer_info;
  make_buffer_info(uniforms.buffer, buffer_info, VK_WHOLE_SIZE, 0);
  const vk::DescriptorImageInfo sampler_info{*filler->sampler, nullptr, vk::ImageLayout::eUndefined};
  const std::array<vk::DescriptorImageInfo, 2> images = {filler->sampled_info, filler->sampled_info};

  DescriptorWriter writer(*layout, *allocator);
  writer.write_buffer(buffer_info);
  // The last argument fills slots that have no content of their own. With partial binding just the
  // given 1 sampler and 2 images are written; without it the filler brings them to 8 and 45. The
  // order of these calls fixes the indexes checked below, such as writes[3] for binding 3.
  writer.write_binding1_images(&sampler_info, 1, &sampler_info);
  writer.write_image(2, filler->combined_info);
  writer.write_binding3_images(images.data(), 2, &filler->sampled_info);
  EXPECT_EQ(writer.writes[1].descriptorCount, partial ? 1u : 8u);
  EXPECT_EQ(writer.writes[3].descriptorCount, partial ? 2u : 45u);
  vk::DescriptorSet set;
  writer.allocate_and_update(set);
  EXPECT_TRUE(set);

  if (!partial) {
    // With 2 images for 45 slots, no filler and no way to leave slots empty, the writer throws
    // instead of leaving 43 descriptors undefined.
    DescriptorWriter no_filler(*layout, *allocator);
    EXPECT_THROW(no_filler.write_binding3_images(images.data(), 2), std::logic_error);
  }
  allocator.reset();
  destroy_descriptor_set_layout(context.device, layout->handle);
}

// The object renderer's shape: a sampler array, a combined image sampler and a sampled-image
// array asked to be partially bound. Without the feature every slot gets written. Run with the
// device's own features and as a device accepted without them (what the software-GPU opt-in
// picks) would be used.
TEST_F(DescriptorTest, PartiallyBoundArraysAreFilledWhenTheDeviceCannotLeaveSlotsEmpty) {
  // A copy, because the loop overwrites the context's field. The layout builder and the writer
  // follow that field, so changing it runs both paths on one device; it is put back at the end.
  const DescriptorIndexingSupport own = context->descriptor_indexing;
  for (const DescriptorIndexingSupport used : {own, DescriptorIndexingSupport{false, false}}) {
    SCOPED_TRACE(used.descriptor_binding_partially_bound ? "partially bound" : "every slot written");
    context->descriptor_indexing = used;
    write_object_shaped_set(*context);
  }
  context->descriptor_indexing = own;
}

// Pins the arithmetic to float. 0.01f lies just under 0.01, so in double 1000 times it is
// 9.9999998 and truncates to 9, while the float product rounds to 10.0 first. For 100 sets the
// same rounding gives 1 instead of 0.
TEST(DescriptorPoolSizes, RatiosInSinglePrecisionTruncated) {
  const std::vector<PoolSizeRatio> ratios = {{vk::DescriptorType::eCombinedImageSampler, 0.01f},
                                             {vk::DescriptorType::eUniformBuffer, 1.5f}};
  auto sizes = descriptor_pool_sizes(ratios, 1000);
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[0].type, vk::DescriptorType::eCombinedImageSampler);
  EXPECT_EQ(sizes[0].descriptorCount, 10u);
  EXPECT_EQ(sizes[1].descriptorCount, 1500u);
  sizes = descriptor_pool_sizes(ratios, 100);
  EXPECT_EQ(sizes[0].descriptorCount, 1u);
}

TEST_F(DescriptorTest, BuilderTakesAtMostFourBindings) {
  EXPECT_THROW(DescriptorLayoutBuilder(*context, 5), std::invalid_argument);
}

} // namespace
} // namespace tvl
