// Sampler cache: sharing by full description, slot keys from both sides, the anisotropy choice,
// and concurrent gets.
#include <cmath>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "core/settings_records.hpp"
#include "assets/texture_descriptor.hpp"
#include "render/gpu_image.hpp"
#include "render/pipeline_warm_up.hpp"
#include "render/sampler_cache.hpp"
#include "render_test_support.hpp"

namespace tvl {
namespace {

using test::GpuTest;

// Tests a cache that hands out one shared sampler per full description and files samplers in a
// slot table under a smaller key. The fixture builds a cache with anisotropy off on the GPU test's
// device. Its tests cover sharing, slot filling, threads and the device limit, while the plain
// tests check the key and limit functions without a device. Several descriptions can share one
// key, so map size and slot contents are checked separately.
class SamplerCacheTest : public GpuTest {
protected:
  void SetUp() override {
    // The base class creates the context that the cache is built on.
    GpuTest::SetUp();
    display.anisotropic_filtering = 0.0f;
    cache = std::make_unique<SamplerCache>(*context, display);
  }
  void TearDown() override {
    // Samplers must be destroyed before their device, and before the base class counts validation
    // errors.
    cache.reset();
    GpuTest::TearDown();
  }
  DisplaySettings display;
  std::unique_ptr<SamplerCache> cache;
};

TEST_F(SamplerCacheTest, EqualDescriptionsShareOneSampler) {
  vk::SamplerCreateInfo info;
  cache->fill_default_create_info(info);
  SharedSampler a;
  SharedSampler b;
  // A value that is not the expected key, so the check below shows that get wrote it even though
  // the sampler already existed.
  uint32_t key = 99;
  // Creates the sampler without asking for a key, so no slot is filled.
  cache->get(a, info);
  cache->get(b, info, &key);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(cache->size(), 1u);
  EXPECT_EQ(key, sampler_slot_key(info));
  EXPECT_FALSE(cache->sampler_at(key)) << "a get that finds its sampler leaves the slot table alone";

  // Any member outside the key still makes a different sampler, in the same slot.
  vk::SamplerCreateInfo other = info;
  other.borderColor = vk::BorderColor::eFloatOpaqueBlack;
  SharedSampler c;
  uint32_t other_key = 0;
  // This get creates a sampler and asks for its key, so it files the sampler in the slot the
  // earlier gets left empty.
  cache->get(c, other, &other_key);
  EXPECT_NE(*c, *a);
  EXPECT_EQ(other_key, key);
  EXPECT_EQ(cache->sampler_at(key), *c);
  EXPECT_EQ(cache->size(), 2u);

  // Dropping every holder destroys nothing; destroy_all empties map and slots.
  a.reset();
  b.reset();
  cache->destroy_all();
  EXPECT_EQ(cache->size(), 0u);
  EXPECT_FALSE(cache->sampler_at(key));
}

// The boot's warm-up makes the sampler of every filter and clamp a one-level game texture can ask
// for before any texture does. A texture's image that comes later finds its sampler in the slot of
// its key, which is what the object renderer binds: an empty slot would draw the texture with the
// fallback sampler (nearest, repeating), a filtered texture unfiltered and a clamped one wrapping
// round at its edges.
TEST_F(SamplerCacheTest, TexturesMadeAfterTheWarmUpFindTheirSamplersInTheirSlots) {
  // Must run before the gets below, since it is what fills the cache and the slots.
  PipelineWarmUp warm_up(*context, *cache, vk::Format::eR8G8B8A8Unorm, vk::Format::eD32Sfloat,
                         vk::SampleCountFlagBits::e1);
  for (const uint32_t flags : {0u, k_texture_flag_linear, k_texture_flag_clamp_u, k_texture_flag_clamp_v,
                               k_texture_flag_clamp_u | k_texture_flag_clamp_v | k_texture_flag_linear}) {
    vk::SamplerCreateInfo info;
    cache->fill_default_create_info(info);
    apply_texture_flags_to_sampler(info, flags);
    SharedSampler image_sampler;
    uint32_t key = 0;
    cache->get(image_sampler, info, &key);
    // A get that finds its sampler does not write the slot, so a warm-up that created samplers
    // without filing them would leave it empty here.
    EXPECT_EQ(cache->sampler_at(key), *image_sampler) << "texture flags " << flags;
  }
}

TEST_F(SamplerCacheTest, ConcurrentGetsCreateEachSamplerOnce) {
  std::vector<std::thread> threads;
  // Sized up front, with one row per thread, so the threads share no element and the array needs
  // no lock.
  std::array<std::array<SharedSampler, 8>, 4> results;
  for (size_t t = 0; t < results.size(); ++t) {
    // The index is captured by value because the loop changes it while the thread runs. The rest
    // is captured by reference and has to live until the joins.
    threads.emplace_back([&, t] {
      for (uint32_t level = 0; level < 8; ++level) {
        vk::SamplerCreateInfo info;
        cache->fill_default_create_info(info);
        // Eight different maxLod values, 1 to 8, make eight descriptions that all four threads ask
        // for at about the same time.
        info.maxLod = static_cast<float>(level + 1);
        uint32_t key = 0;
        cache->get(results[t][level], info, &key);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // 32 gets, but one sampler per description.
  EXPECT_EQ(cache->size(), 8u);
  // The count alone would not show that every thread received the cached sampler, so the handles
  // are compared with the first thread's.
  for (size_t t = 1; t < results.size(); ++t)
    for (size_t level = 0; level < 8; ++level) EXPECT_EQ(*results[t][level], *results[0][level]);
}

TEST_F(SamplerCacheTest, DefaultDescription) {
  vk::SamplerCreateInfo info;
  // Set to something other than Vulkan's default, so an overwrite would show.
  info.addressModeW = vk::SamplerAddressMode::eMirroredRepeat;
  cache->fill_default_create_info(info);
  EXPECT_EQ(info.magFilter, vk::Filter::eLinear);
  EXPECT_EQ(info.minFilter, vk::Filter::eLinear);
  EXPECT_EQ(info.mipmapMode, vk::SamplerMipmapMode::eLinear);
  EXPECT_EQ(info.maxLod, 1.0f);
  EXPECT_EQ(info.borderColor, vk::BorderColor::eFloatTransparentBlack);
  EXPECT_EQ(info.anisotropyEnable, cache->anisotropy_enable);
  EXPECT_EQ(info.addressModeW, vk::SamplerAddressMode::eMirroredRepeat) << "left as the caller set it";
}

TEST(SamplerAnisotropy, SettingAgainstTheDeviceLimit) {
  struct Case {
    float setting;
    float expected_setting;
    uint8_t changed;
    uint32_t enable;
    float maximum;
  };
  // The limit is 16. Settings from 1 up are kept or cut to it, as 32 becomes 16; those below 1
  // turn filtering off and are stored as 0. NaN has to end up off as well, although every ordering
  // comparison with it is false. The changed flag is set just when the stored value differs from
  // the one given, so 0 leaves it at 0.
  const Case cases[] = {
      {8.0f, 8.0f, 0, 1, 8.0f},           {32.0f, 16.0f, 1, 1, 16.0f}, {1.0f, 1.0f, 0, 1, 1.0f},
      {0.5f, 0.0f, 1, 0, 16.0f},          {0.0f, 0.0f, 0, 0, 16.0f},   {-3.0f, 0.0f, 1, 0, 16.0f},
      {std::nanf(""), 0.0f, 1, 0, 16.0f},
  };
  for (const auto& c : cases) {
    // A copy, because the function writes the corrected setting back through its reference.
    float setting = c.setting;
    uint8_t changed = 0;
    uint32_t enable = 1;
    float maximum = 16.0f;
    apply_anisotropy_limit(setting, changed, 16.0f, enable, maximum);
    EXPECT_EQ(setting, c.expected_setting) << c.setting;
    EXPECT_EQ(changed, c.changed) << c.setting;
    EXPECT_EQ(enable, c.enable) << c.setting;
    EXPECT_EQ(maximum, c.maximum) << c.setting;
  }
}

TEST_F(SamplerCacheTest, ConstructorAppliesTheDisplaySetting) {
  DisplaySettings settings;
  // Far above what devices offer, so the constructor has to cut it to the limit and write that
  // back into the caller's settings.
  settings.anisotropic_filtering = 1000.0f;
  SamplerCache clamped(*context, settings);
  const float limit = context->properties.limits.maxSamplerAnisotropy;
  EXPECT_EQ(clamped.max_anisotropy, limit);
  EXPECT_EQ(settings.anisotropic_filtering, limit);
  EXPECT_EQ(settings.changed, 1);
  EXPECT_EQ(clamped.anisotropy_enable, 1u);
  // The fixture's cache was built from its own settings with filtering at 0, so the new cache does
  // not affect it.
  EXPECT_EQ(cache->anisotropy_enable, 0u);
}

// Sets the members these key tests vary; the others keep their Vulkan defaults.
vk::SamplerCreateInfo key_info(float max_lod, bool linear, bool clamp_u, bool clamp_v, bool aniso) {
  vk::SamplerCreateInfo info;
  info.maxLod = max_lod;
  info.minFilter = linear ? vk::Filter::eLinear : vk::Filter::eNearest;
  info.addressModeU = clamp_u ? vk::SamplerAddressMode::eClampToEdge : vk::SamplerAddressMode::eRepeat;
  info.addressModeV = clamp_v ? vk::SamplerAddressMode::eClampToEdge : vk::SamplerAddressMode::eRepeat;
  info.anisotropyEnable = aniso ? VK_TRUE : VK_FALSE;
  return info;
}

TEST(SamplerSlotKey, BitsFromTheDescription) {
  // The low bits hold the level count less one, 0x08 is linear filtering, 0x10 and 0x20 are
  // clamping in u and v, and 0x40 is anisotropy. So this is 0x40 + 0x08, and the overlay's is 0x08
  // + 0x10 + 0x20.
  EXPECT_EQ(sampler_slot_key(key_info(1.0f, true, false, false, true)), 0x48u) << "default with anisotropy";
  EXPECT_EQ(sampler_slot_key(key_info(1.0f, true, true, true, false)), 0x38u) << "overlay sampler";
  EXPECT_EQ(sampler_slot_key(key_info(1.0f, false, false, false, false)), 0u);
  // 4.9 is cut to 4 levels, and 4 - 1 = 3.
  EXPECT_EQ(sampler_slot_key(key_info(4.9f, false, false, false, false)), 3u) << "maxLod truncates";
  // Eight levels fill the three low bits with 7, and the u clamp adds 0x10.
  EXPECT_EQ(sampler_slot_key(key_info(8.0f, false, true, false, false)), 0x17u);
}

TEST(SamplerSlotKey, NineOrMoreLevelsNoLongerAliasOtherKeys) {
  // Nine levels used to spill (9 - 1 = 8) into the linear-filter bit and collide with a
  // one-level linear key; every level count from 1 to 16 now has a key of its own.
  std::set<uint32_t> keys;
  // 16 level counts times 16 flag combinations must give 256 different keys, all inside the slot
  // table.
  for (uint32_t levels = 1; levels <= 16; ++levels)
    for (uint32_t flags = 0; flags < 16; ++flags) {
      const auto info = key_info(static_cast<float>(levels), flags & 1, flags & 2, flags & 4, flags & 8);
      const uint32_t key = sampler_slot_key(info);
      EXPECT_LT(key, k_sampler_slot_count);
      // insert reports false for a key that is already present, which is how a collision is
      // caught.
      EXPECT_TRUE(keys.insert(key).second) << "levels " << levels << " flags " << flags;
    }
  EXPECT_NE(sampler_slot_key(key_info(9.0f, false, false, false, false)),
            sampler_slot_key(key_info(1.0f, true, false, false, false)));
}

TEST(SamplerSlotKey, TextureKeyMatchesTheImageSampler) {
  for (uint32_t levels = 1; levels <= 16; ++levels)
    for (uint32_t bits = 0; bits < 8; ++bits)
      for (uint32_t aniso = 0; aniso < 2; ++aniso) {
        TextureDescriptor texture;
        // Starts above zero so that the level count has to come from the difference of the two
        // levels, not from large_lod alone.
        texture.small_lod = 2;
        texture.large_lod = static_cast<uint8_t>(2 + levels - 1);
        // Moves the loop bits to the texture's flag positions: bit 0 to 0x02 for linear, bit 1 to
        // 0x40 for the u clamp and bit 2 to 0x80 for the v clamp. For bits = 5 the flags are 0x82.
        texture.sampler_flags =
            static_cast<int32_t>(((bits & 1) << 1) | ((bits & 2) << 5) | ((bits & 4) << 5));
        const auto info = key_info(static_cast<float>(levels), bits & 1, bits & 2, bits & 4, aniso == 1);
        // Both functions must agree for every combination: if they did not, a lookup from the
        // texture's side would miss the slot its image sampler was filed in.
        EXPECT_EQ(sampler_slot_key_for_texture(aniso, texture), sampler_slot_key(info))
            << levels << " " << bits << " " << aniso;
      }
  TextureDescriptor plain;
  // Equal levels count as one, 3 - 3 + 1, whatever their value.
  plain.small_lod = plain.large_lod = 3;
  EXPECT_EQ(sampler_slot_key_for_texture(0, plain), 0u) << "one level, no flags, no anisotropy";
}

} // namespace
} // namespace tvl
