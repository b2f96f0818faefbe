// Descriptor sets kept per frame slot while the views and samplers they describe live.
#include "render/frame_set_cache.hpp"

#include <atomic>
#include <functional>

namespace tvl {

namespace {

// Reuses descriptor sets across frames until a view or sampler is destroyed. Each destruction
// raises one process-wide count, and each frame slot remembers the count its sets belong to.
// begin_frame must run first for a slot: it compares the two and empties the slot when they
// differ, after which find and keep work until the count moves again.
std::atomic<std::uint64_t> destroyed_sources{0};

} // namespace

std::uint64_t descriptor_source_generation() { return destroyed_sources.load(std::memory_order_acquire); }

void note_descriptor_source_destroyed() { destroyed_sources.fetch_add(1, std::memory_order_acq_rel); }

std::size_t FrameSetCache::KeyHash::operator()(const Key& k) const {
  std::size_t h = std::hash<std::uint64_t>{}(reinterpret_cast<std::uint64_t>(k.view));
  h = h * 31 + std::hash<std::uint64_t>{}(reinterpret_cast<std::uint64_t>(k.sampler));
  h = h * 31 + std::hash<std::uint32_t>{}(static_cast<std::uint32_t>(k.layout));
  return h * 31 + std::hash<std::uint32_t>{}(k.slot);
}

FrameSetCache::FrameSetCache(VulkanContext& context, std::uint32_t sets_per_pool,
                             std::vector<PoolSizeRatio> ratios) {
  for (Slot& slot : slots_)
    slot.allocator = std::make_unique<DescriptorAllocator>(context, sets_per_pool,
                                                           vk::DescriptorPoolCreateFlags{}, ratios);
}

FrameSetCache::~FrameSetCache() = default;

void FrameSetCache::begin_frame(std::uint32_t f) {
  Slot& slot = slots_[f];
  const std::uint64_t generation = descriptor_source_generation();
  // 1024 kept sets still pass; 1025 empty the slot.
  if (slot.generation == generation && slot.sets.size() <= max_sets) return;
  // The reset invalidates the sets, so the map must be cleared with it.
  slot.allocator->reset();
  slot.sets.clear();
  slot.generation = generation;
}

vk::DescriptorSet FrameSetCache::find(std::uint32_t f, const Key& key) const {
  const Slot& slot = slots_[f];
  if (slot.generation != descriptor_source_generation()) return {};
  const auto it = slot.sets.find(key);
  return it != slot.sets.end() ? it->second : vk::DescriptorSet{};
}

void FrameSetCache::keep(std::uint32_t f, const Key& key, vk::DescriptorSet set) {
  Slot& slot = slots_[f];
  // Keeping nothing here is harmless: the set serves this frame, and later ones write their own.
  if (slot.generation != descriptor_source_generation()) return;
  slot.sets[key] = set;
}

} // namespace tvl
