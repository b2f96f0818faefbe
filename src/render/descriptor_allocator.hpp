// DescriptorAllocator and its builder: descriptor sets from a growing list of pools that is
// reset as a whole.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include <vulkan/vulkan.hpp>

namespace tvl {

class VulkanContext;

struct PoolSizeRatio {
  vk::DescriptorType type;
  float ratio = 0.0f; // descriptors of that type per set
};

// One pool size per ratio, in the order the ratios were added.
std::vector<vk::DescriptorPoolSize> descriptor_pool_sizes(const std::vector<PoolSizeRatio>& ratios,
                                                          uint32_t set_count);

class DescriptorAllocator {
public:
  // Opens the first pool with first_pool_sets sets; later pools grow by half each time.
  DescriptorAllocator(VulkanContext& context, uint32_t first_pool_sets,
                      vk::DescriptorPoolCreateFlags pool_flags, std::vector<PoolSizeRatio> ratios);
  ~DescriptorAllocator();
  DescriptorAllocator(const DescriptorAllocator&) = delete;
  DescriptorAllocator& operator=(const DescriptorAllocator&) = delete;

  // Raises the Vulkan error of the result with "Error allocating descriptor sets". Given the
  // layout's bindings, a pool whose descriptors of a type would run out counts as full, as on a
  // driver that holds pools to their sizes.
  void allocate(vk::DescriptorSetLayout layout, uint32_t variable_descriptor_count,
                vk::DescriptorSet& out_set, std::span<const vk::DescriptorSetLayoutBinding> bindings = {});
  vk::DescriptorPool get_pool();
  vk::DescriptorPool create_pool(uint32_t set_count);
  // Every set handed out so far becomes invalid; no pool is destroyed.
  void reset();
  void destroy();

  VulkanContext* context = nullptr;
  vk::DescriptorPoolCreateFlags pool_flags;
  uint32_t sets_per_pool = 0;
  std::vector<PoolSizeRatio> ratios;
  std::vector<vk::DescriptorPool> full_pools;
  std::vector<vk::DescriptorPool> ready_pools;

private:
  struct PoolUse {
    uint32_t capacity = 0;
    uint32_t used = 0;
    // Descriptors of each type the pool was sized for, and how many are left.
    std::vector<vk::DescriptorPoolSize> sizes;
    std::vector<vk::DescriptorPoolSize> left;
  };
  // Sets and descriptors handed out per pool. Some drivers (the software one among them) never
  // report a pool as exhausted, so a pool counts as full at its sizes whatever the driver says.
  std::unordered_map<VkDescriptorPool, PoolUse> pool_use;
};

class DescriptorAllocatorBuilder {
public:
  DescriptorAllocatorBuilder(VulkanContext& context, size_t reserve_ratios);

  DescriptorAllocatorBuilder& add_ratio(vk::DescriptorType type, float ratio);
  DescriptorAllocatorBuilder& set_max_sets(uint32_t count);
  std::unique_ptr<DescriptorAllocator> build() const;

  VulkanContext* context = nullptr;
  std::vector<PoolSizeRatio> ratios;
  uint32_t max_sets = 1000;
  vk::DescriptorPoolCreateFlags pool_flags;
};

} // namespace tvl
