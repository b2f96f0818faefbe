// Sampler creation and sharing, the slot table and the anisotropy choice.
#include "render/sampler_cache.hpp"
#include "render/frame_set_cache.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>

#include "assets/texture_descriptor.hpp"
#include "render/gpu_image.hpp"
#include "render/vulkan_context.hpp"

#include "core/config.hpp"

namespace tvl {

namespace {

// Levels minus one into bits 0-2 and 7 (see the header).
uint32_t level_bits(uint32_t levels_minus_one) {
  const uint32_t value = std::min<uint32_t>(levels_minus_one, 15);
  // Bit 3 of the value moves up to bit 7, because key bits 3 to 6 hold the flags. Twelve levels
  // give 11, binary 1011: the low bits stay 3 and the 8 becomes 128, so the result is 131.
  return (value & 7u) | ((value & 8u) << 4);
}

// Mixes one value into the running seed. The shifted seed makes the result depend on order, so
// equal values in two neighbouring fields do not cancel out as they would under a plain xor.
template <class T>
void hash_combine(size_t& seed, const T& value) {
  seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

} // namespace

uint32_t sampler_slot_key_for_levels(uint32_t anisotropy_enable, uint32_t level_count_minus_one,
                                     uint32_t texture_flags) {
  uint32_t key = level_bits(level_count_minus_one);
  if (texture_flags & k_texture_flag_linear) key |= 1u << 3;
  if (texture_flags & k_texture_flag_clamp_u) key |= 1u << 4;
  if (texture_flags & k_texture_flag_clamp_v) key |= 1u << 5;
  // Only exactly 1 counts as on, which is the value apply_anisotropy_limit stores.
  if (anisotropy_enable == 1) key |= 1u << 6;
  return key;
}

// The key covers only part of a description: the magnification filter, the W address mode and the
// LOD bias, among others, are left out. Different samplers can therefore share a key, which is why
// the cache looks them up by the whole description instead.
uint32_t sampler_slot_key(const vk::SamplerCreateInfo& info) {
  // maxLod is the level count; below 1 there is no valid key and callers never ask for one.
  const int32_t levels = static_cast<int32_t>(info.maxLod);
  // The fraction of maxLod is cut off: 5.0 is five levels and stores 4.
  uint32_t key = level_bits(levels >= 1 ? static_cast<uint32_t>(levels - 1) : 0);
  if (info.minFilter == vk::Filter::eLinear) key |= 1u << 3;
  if (info.addressModeU == vk::SamplerAddressMode::eClampToEdge) key |= 1u << 4;
  if (info.addressModeV == vk::SamplerAddressMode::eClampToEdge) key |= 1u << 5;
  if (info.anisotropyEnable == VK_TRUE) key |= 1u << 6;
  return key;
}

uint32_t sampler_slot_key_for_texture(uint32_t anisotropy_enable, const TextureDescriptor& texture) {
  // A reversed LOD range counts as a single level. Its negative difference would otherwise turn
  // into a huge unsigned number and clamp to 15.
  const uint32_t levels_minus_one = texture.large_lod >= texture.small_lod
                                        ? static_cast<uint32_t>(texture.large_lod - texture.small_lod)
                                        : 0;
  return sampler_slot_key_for_levels(anisotropy_enable, levels_minus_one,
                                     static_cast<uint32_t>(texture.sampler_flags));
}

// Hashes field by field, so padding bytes never matter. pNext counts by address alone: equal
// chains at different addresses are different keys.
size_t SamplerCreateInfoHash::operator()(const vk::SamplerCreateInfo& info) const noexcept {
  size_t seed = 0;
  hash_combine(seed, static_cast<uint32_t>(info.sType));
  hash_combine(seed, info.pNext);
  hash_combine(seed, static_cast<uint32_t>(info.flags));
  hash_combine(seed, static_cast<uint32_t>(info.magFilter));
  hash_combine(seed, static_cast<uint32_t>(info.minFilter));
  hash_combine(seed, static_cast<uint32_t>(info.mipmapMode));
  hash_combine(seed, static_cast<uint32_t>(info.addressModeU));
  hash_combine(seed, static_cast<uint32_t>(info.addressModeV));
  hash_combine(seed, static_cast<uint32_t>(info.addressModeW));
  hash_combine(seed, info.mipLodBias);
  hash_combine(seed, info.anisotropyEnable);
  hash_combine(seed, info.maxAnisotropy);
  hash_combine(seed, info.compareEnable);
  hash_combine(seed, static_cast<uint32_t>(info.compareOp));
  hash_combine(seed, info.minLod);
  hash_combine(seed, info.maxLod);
  hash_combine(seed, static_cast<uint32_t>(info.borderColor));
  hash_combine(seed, info.unnormalizedCoordinates);
  return seed;
}

void apply_anisotropy_limit(float& setting, uint8_t& changed, float device_limit, uint32_t& enable,
                            float& maximum) {
  const float a = setting;
  // A comparison with a NaN is false, so a NaN falls through to the off case. With a limit of 8, a
  // setting of 16 makes both maximum and setting 8 and sets changed.
  if (a >= 1.0f) {
    if (a <= device_limit) {
      maximum = a;
    } else {
      maximum = device_limit;
      setting = device_limit;
      changed = 1;
    }
    enable = 1;
    return;
  }
  // Below 1 or not a number: off.
  enable = 0;
  // True for a NaN as well, so it is replaced by 0. maximum keeps its old value, which Vulkan
  // ignores while anisotropy is disabled.
  if (a != 0.0f) {
    setting = 0.0f;
    changed = 1;
  }
}

// The cache keeps a pointer to config.display, so the Config has to outlive it.
SamplerCache::SamplerCache(VulkanContext& context, Config& config) : SamplerCache(context, config.display) {
  this->config = &config;
}

SamplerCache::SamplerCache(VulkanContext& context, DisplaySettings& display)
    : context(&context), display(&display) {
  apply_anisotropy_setting();
}

// Affects only descriptions filled in afterwards; samplers already in the cache keep the
// anisotropy they were created with.
void SamplerCache::apply_anisotropy_setting() {
  apply_anisotropy_limit(display->anisotropic_filtering, display->changed,
                         context->properties.limits.maxSamplerAnisotropy, anisotropy_enable, max_anisotropy);
}

SamplerCache::~SamplerCache() { destroy_all(); }

// Fields not assigned here, such as the address modes and minLod, keep the caller's values.
void SamplerCache::fill_default_create_info(vk::SamplerCreateInfo& info) const {
  info.magFilter = vk::Filter::eLinear;
  info.minFilter = vk::Filter::eLinear;
  info.mipmapMode = vk::SamplerMipmapMode::eLinear;
  info.anisotropyEnable = anisotropy_enable;
  info.maxAnisotropy = max_anisotropy;
  info.maxLod = 1.0f;
  info.borderColor = vk::BorderColor::eFloatTransparentBlack;
}

// The lock is held from the lookup through the insertion, so two threads asking for the same new
// description cannot both create it.
void SamplerCache::get(SharedSampler& out, const vk::SamplerCreateInfo& info, uint32_t* out_slot_key) {
  const uint32_t key = sampler_slot_key(info);
  std::lock_guard lock(mutex);
  if (const auto found = samplers.find(info); found != samplers.end()) {
    if (out_slot_key) *out_slot_key = key;
    out = found->second;
    return;
  }
  const vk::Sampler created = context->device.createSampler(info);
  auto shared = std::make_shared<const vk::Sampler>(created);
  samplers.emplace(info, shared);
  out = std::move(shared);
  if (out_slot_key) {
    slots[key % k_sampler_slot_count] = created;
    *out_slot_key = key;
  }
}

// Gives a null handle for a key of 256 or more and for a slot nothing has filled.
vk::Sampler SamplerCache::sampler_at(uint32_t slot_key) const {
  std::lock_guard lock(mutex);
  return slot_key < k_sampler_slot_count ? slots[slot_key] : vk::Sampler();
}

// The GPU must have finished with the samplers. A SharedSampler still held elsewhere keeps its
// memory but then names a destroyed sampler.
void SamplerCache::destroy_all() {
  std::lock_guard lock(mutex);
  for (auto it = samplers.begin(); it != samplers.end(); it = samplers.erase(it)) {
    const vk::Sampler handle = *it->second;
    context->device.destroySampler(handle);
    // FrameSetCache keys contain raw sampler handles, and a driver may reuse a destroyed handle's
    // value for a new sampler.
    note_descriptor_source_destroyed();
    // No match is normal: a sampler created without a key request never got a slot, and a later
    // one with the same key may have taken it over.
    const auto slot = std::find(slots.begin(), slots.end(), handle);
    if (slot != slots.end()) *slot = vk::Sampler();
  }
}

size_t SamplerCache::size() const {
  std::lock_guard lock(mutex);
  return samplers.size();
}

} // namespace tvl
