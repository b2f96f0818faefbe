// Growable descriptor-set allocation over ready and full pool lists.
#include "render/descriptor_allocator.hpp"

#include <algorithm>

#include "render/vulkan_context.hpp"

namespace tvl {

namespace {

// Hands out descriptor sets one at a time and opens another pool when the current one runs out. A
// pool is taken off the ready list for the allocation, then goes back there or, once exhausted, to
// the full list until the next reset. Beside the pools runs a record of the sets and descriptors
// used in each, which can declare a pool full before the driver is asked. The builder only gathers
// the constructor's arguments.
constexpr uint32_t k_max_sets_per_pool = 4092;

} // namespace

DescriptorAllocator::DescriptorAllocator(VulkanContext& context, uint32_t first_pool_sets,
                                         vk::DescriptorPoolCreateFlags pool_flags,
                                         std::vector<PoolSizeRatio> ratios)
    : context(&context), pool_flags(pool_flags), ratios(std::move(ratios)) {
  ready_pools.push_back(create_pool(first_pool_sets));
  // The size of the next pool, not of the one just made.
  sets_per_pool = static_cast<uint32_t>(static_cast<double>(first_pool_sets) * 1.5);
}

DescriptorAllocator::~DescriptorAllocator() { destroy(); }

std::vector<vk::DescriptorPoolSize> descriptor_pool_sizes(const std::vector<PoolSizeRatio>& ratios,
                                                          uint32_t set_count) {
  std::vector<vk::DescriptorPoolSize> sizes;
  sizes.reserve(ratios.size());
  for (const auto& ratio : ratios) {
    vk::DescriptorPoolSize size;
    size.type = ratio.type;
    // Single precision, truncated: 0.01 x 1000 gives 10.
    size.descriptorCount = static_cast<uint32_t>(ratio.ratio * static_cast<float>(set_count));
    sizes.push_back(size);
  }
  return sizes;
}

vk::DescriptorPool DescriptorAllocator::create_pool(uint32_t set_count) {
  const auto sizes = descriptor_pool_sizes(ratios, set_count);
  vk::DescriptorPoolCreateInfo info;
  info.flags = pool_flags;
  info.maxSets = set_count;
  info.poolSizeCount = static_cast<uint32_t>(sizes.size());
  info.pPoolSizes = sizes.data();
  const vk::DescriptorPool pool = context->device.createDescriptorPool(info);
  // The sizes are stored twice: one copy is counted down as sets are allocated, the other restores
  // it on reset.
  pool_use[static_cast<VkDescriptorPool>(pool)] = PoolUse{set_count, 0, sizes, sizes};
  return pool;
}

// Removes the pool from the ready list, so the caller must put it on one of the two lists again;
// destroy() finds pools only there.
vk::DescriptorPool DescriptorAllocator::get_pool() {
  if (!ready_pools.empty()) {
    const vk::DescriptorPool pool = ready_pools.back();
    ready_pools.pop_back();
    return pool;
  }
  const vk::DescriptorPool pool = create_pool(sets_per_pool);
  // Grown only after the pool was created. From a first pool of 1000 sets, later ones hold 1500,
  // 2250 and 3375; the next would be 5062 and is capped at 4092.
  sets_per_pool =
      std::min(static_cast<uint32_t>(static_cast<double>(sets_per_pool) * 1.5), k_max_sets_per_pool);
  return pool;
}

namespace {

// Whether the pool has what is left for every type of the bindings.
bool descriptors_fit(const std::vector<vk::DescriptorPoolSize>& left,
                     std::span<const vk::DescriptorSetLayoutBinding> bindings) {
  for (const auto& binding : bindings) {
    // Sums over all bindings of the same type, since each could fit alone but not together: counts
    // of 3 and 2 need 5. With no bindings given the loop is skipped and only the set count limits
    // the pool.
    uint32_t needed = 0;
    for (const auto& b : bindings)
      if (b.descriptorType == binding.descriptorType) needed += b.descriptorCount;
    uint32_t available = 0;
    for (const auto& size : left)
      if (size.type == binding.descriptorType) available += size.descriptorCount;
    if (needed > available) return false;
  }
  return true;
}

// Takes the bindings' descriptors from what the pool has left (they fit).
void take_descriptors(std::vector<vk::DescriptorPoolSize>& left,
                      std::span<const vk::DescriptorSetLayoutBinding> bindings) {
  for (const auto& binding : bindings) {
    uint32_t needed = binding.descriptorCount;
    for (auto& size : left) {
      if (size.type != binding.descriptorType) continue;
      // A type may be spread over several pool sizes: 4 needed from entries of 3 and 5 leaves 0
      // and 4.
      const uint32_t taken = std::min(needed, size.descriptorCount);
      size.descriptorCount -= taken;
      needed -= taken;
    }
  }
}

} // namespace

void DescriptorAllocator::allocate(vk::DescriptorSetLayout layout, uint32_t variable_descriptor_count,
                                   vk::DescriptorSet& out_set,
                                   std::span<const vk::DescriptorSetLayoutBinding> bindings) {
  vk::DescriptorPool pool = get_pool();
  vk::DescriptorSetVariableDescriptorCountAllocateInfo variable_info;
  variable_info.descriptorSetCount = 1;
  variable_info.pDescriptorCounts = &variable_descriptor_count;
  vk::DescriptorSetAllocateInfo info;
  // A count of 0 means that the layout has no variable-count binding, so the extra structure is
  // not chained.
  info.pNext = variable_descriptor_count != 0 ? &variable_info : nullptr;
  info.descriptorSetCount = 1;
  info.pSetLayouts = &layout;

  const auto try_allocate = [&](vk::DescriptorPool from) {
    auto& use = pool_use[static_cast<VkDescriptorPool>(from)];
    // Returns the driver's own error code, so that a pool full by the record and one refused by
    // the driver take the same retry path below.
    if (use.used >= use.capacity) return vk::Result::eErrorOutOfPoolMemory;
    if (!descriptors_fit(use.left, bindings)) return vk::Result::eErrorOutOfPoolMemory;
    info.descriptorPool = from;
    VkDescriptorSet set = VK_NULL_HANDLE;
    // Calls the C entry point because the C++ wrapper would throw on failure, while an exhausted
    // pool has to be seen here as a result and retried.
    const auto result = static_cast<vk::Result>(VULKAN_HPP_DEFAULT_DISPATCHER.vkAllocateDescriptorSets(
        static_cast<VkDevice>(context->device), reinterpret_cast<const VkDescriptorSetAllocateInfo*>(&info),
        &set));
    out_set = set;
    if (result == vk::Result::eSuccess) {
      ++use.used;
      take_descriptors(use.left, bindings);
    }
    return result;
  };
  vk::Result result = try_allocate(pool);
  if (result == vk::Result::eErrorOutOfPoolMemory || result == vk::Result::eErrorFragmentedPool) {
    // The pool is retired even if a smaller layout would still fit. It is listed before
    // get_pool(), so it is not lost if creating a pool throws. There is one retry only; a second
    // failure is raised.
    full_pools.push_back(pool);
    pool = get_pool();
    result = try_allocate(pool);
  }
  if (result != vk::Result::eSuccess) {
    // The pool stays in the allocator's hands so it is destroyed with the others.
    ready_pools.push_back(pool);
    vk::resultCheck(result, "Error allocating descriptor sets");
  }
  ready_pools.push_back(pool);
}

// Vulkan requires that the GPU has finished with every set of a pool before it is reset, so
// callers must make sure of that first.
void DescriptorAllocator::reset() {
  const auto reset_pool = [this](vk::DescriptorPool pool) {
    context->device.resetDescriptorPool(pool);
    PoolUse& use = pool_use[static_cast<VkDescriptorPool>(pool)];
    use.used = 0;
    use.left = use.sizes;
  };
  // The ready pools go first: the loop below appends to this list, and in the other order the full
  // pools would be reset twice.
  for (const auto pool : ready_pools) reset_pool(pool);
  for (const auto pool : full_pools) {
    reset_pool(pool);
    ready_pools.push_back(pool);
  }
  full_pools.clear();
}

// Destroying a pool frees its sets too. Clearing the lists makes a second call, such as the
// destructor's, do nothing.
void DescriptorAllocator::destroy() {
  for (const auto pool : ready_pools) context->device.destroyDescriptorPool(pool);
  for (const auto pool : full_pools) context->device.destroyDescriptorPool(pool);
  ready_pools.clear();
  full_pools.clear();
  pool_use.clear();
}

DescriptorAllocatorBuilder::DescriptorAllocatorBuilder(VulkanContext& context, size_t reserve_ratios)
    : context(&context) {
  ratios.reserve(reserve_ratios);
}

DescriptorAllocatorBuilder& DescriptorAllocatorBuilder::add_ratio(vk::DescriptorType type, float ratio) {
  ratios.push_back(PoolSizeRatio{type, ratio});
  return *this;
}

DescriptorAllocatorBuilder& DescriptorAllocatorBuilder::set_max_sets(uint32_t count) {
  max_sets = count;
  return *this;
}

// Copies the ratios, so the same builder can build again.
std::unique_ptr<DescriptorAllocator> DescriptorAllocatorBuilder::build() const {
  return std::make_unique<DescriptorAllocator>(*context, max_sets, pool_flags, ratios);
}

} // namespace tvl
