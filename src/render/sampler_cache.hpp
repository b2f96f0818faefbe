// SamplerCache: one VkSampler per distinct sampler description, shared by every user, and the
// slot table that lets models name a sampler by a small key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <vulkan/vulkan.hpp>

namespace tvl {

class Config;
class VulkanContext;
struct DisplaySettings;
struct TextureDescriptor;

// A shared handle of a cached sampler. Dropping the last holder never destroys the sampler: only
// the cache does.
using SharedSampler = std::shared_ptr<const vk::Sampler>;

// Slot key: bits 0-2 and bit 7 hold the mip level count minus one (0..15; larger counts, which no
// device can make, clamp to 15), bit 3 linear minification, bit 4 clamp-to-edge in U, bit 5
// clamp-to-edge in V, bit 6 anisotropy on. With fewer than nine levels bit 7 is clear.
inline constexpr uint32_t k_sampler_slot_count = 256;
uint32_t sampler_slot_key(const vk::SamplerCreateInfo& info);
uint32_t sampler_slot_key_for_texture(uint32_t anisotropy_enable, const TextureDescriptor& texture);
// The same from the raw texture fields (mip level count - 1 and the texture flags word).
uint32_t sampler_slot_key_for_levels(uint32_t anisotropy_enable, uint32_t level_count_minus_one,
                                     uint32_t texture_flags);

// The anisotropy choice: a setting from 1 up to the device limit is used as it is; above the
// limit the limit is used and written back; below 1 (or not a number) anisotropy is off and the
// setting, unless exactly 0, becomes 0. Every write-back sets changed.
void apply_anisotropy_limit(float& setting, uint8_t& changed, float device_limit, uint32_t& enable,
                            float& maximum);

struct SamplerCreateInfoHash {
  size_t operator()(const vk::SamplerCreateInfo& info) const noexcept;
};

class SamplerCache {
public:
  SamplerCache(VulkanContext& context, Config& config);
  // Over a display settings record alone (tests and tools).
  SamplerCache(VulkanContext& context, DisplaySettings& display);
  ~SamplerCache();
  SamplerCache(const SamplerCache&) = delete;
  SamplerCache& operator=(const SamplerCache&) = delete;

  void apply_anisotropy_setting();
  void fill_default_create_info(vk::SamplerCreateInfo& info) const;
  // The shared sampler for an equal description, created on first use. out_slot_key, when
  // given, always receives the key; a creation also fills that slot. Any thread.
  void get(SharedSampler& out, const vk::SamplerCreateInfo& info, uint32_t* out_slot_key = nullptr);
  vk::Sampler sampler_at(uint32_t slot_key) const;
  void destroy_all();

  size_t size() const;

  VulkanContext* context = nullptr;
  Config* config = nullptr;
  uint32_t anisotropy_enable = 1;
  float max_anisotropy = 16.0f;

private:
  DisplaySettings* display = nullptr;
  // Taken by get, sampler_at and destroy_all: the main thread and the asset upload thread both
  // create samplers.
  mutable std::mutex mutex;
  std::array<vk::Sampler, k_sampler_slot_count> slots{};
  std::unordered_map<vk::SamplerCreateInfo, SharedSampler, SamplerCreateInfoHash> samplers;
};

} // namespace tvl
