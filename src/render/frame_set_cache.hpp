// Descriptor sets written from image views and samplers, kept from one frame of a frame slot to
// the next instead of allocated and written again every frame: the software driver allocates,
// clears and at the pool's reset unmaps the memory of every set, which cost the main thread most
// of a frame's CPU and every other thread of the process a TLB flush.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "render/descriptor_allocator.hpp"

namespace tvl {

class VulkanContext;

// Counts the image views and samplers destroyed. A set written from a view or a sampler is stale
// once the count has moved: a view or sampler made since may have been given the old handle.
std::uint64_t descriptor_source_generation();
void note_descriptor_source_destroyed();

class FrameSetCache {
public:
  // What a set was written from: the image, its sampler and layout, and the caller's own slot
  // (an element of a per-frame buffer the set also describes).
  struct Key {
    VkImageView view = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
    std::uint32_t slot = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };

  // Pools of `sets_per_pool` sets with the given descriptors per set.
  FrameSetCache(VulkanContext& context, std::uint32_t sets_per_pool, std::vector<PoolSizeRatio> ratios);
  ~FrameSetCache();
  FrameSetCache(const FrameSetCache&) = delete;
  FrameSetCache& operator=(const FrameSetCache&) = delete;

  // At the start of a frame of slot f, whose earlier frame the GPU has finished: the slot's sets
  // are let go when a view or sampler was destroyed since they were written, or when too many
  // have gathered.
  void begin_frame(std::uint32_t f);
  // The set kept under the key, or null (also when a view or sampler was destroyed since
  // begin_frame: the slot's sets are then let go at its next frame).
  vk::DescriptorSet find(std::uint32_t f, const Key& key) const;
  // Keeps a set allocated from allocator(f) and written from the key for later frames of the slot.
  void keep(std::uint32_t f, const Key& key, vk::DescriptorSet set);
  DescriptorAllocator& allocator(std::uint32_t f) { return *slots_[f].allocator; }
  std::size_t size(std::uint32_t f) const { return slots_[f].sets.size(); }

  // Past this many kept sets a slot starts afresh.
  static constexpr std::size_t max_sets = 1024;

private:
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  struct Slot {
    std::unique_ptr<DescriptorAllocator> allocator;
    std::unordered_map<Key, vk::DescriptorSet, KeyHash> sets;
    // The generation the kept sets were written in; none yet at first.
    std::uint64_t generation = ~std::uint64_t{0};
  };
  std::array<Slot, 2> slots_;
};

} // namespace tvl
