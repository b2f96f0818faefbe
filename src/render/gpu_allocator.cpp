// Device-memory sub-allocation: per-memory-type blocks with free lists, dedicated allocations for
// large or explicitly dedicated resources, persistent mapping of host-visible memory.
#include "render/gpu_allocator.hpp"

#include <algorithm>
#include <bit>

namespace tvl {

// Places Vulkan buffers and images into device memory and takes that memory back when they are
// destroyed. create_buffer and create_image make the handle, then go through allocate_and_bind to
// allocate, which picks a memory type, finds room in a matching block or obtains a new one, and
// returns a record pointing into it. The destroy calls end in free, which merges the range back
// and may release the block. The block list and per-heap byte counts are shared between threads
// and changed under one mutex, while memory properties are fixed after construction.
struct GpuMemoryBlock {
  uint32_t memory_type = 0;
  vk::DeviceMemory memory;
  vk::DeviceSize size = 0;
  // Address of the block's first byte, or null when the memory type is not host-visible. The
  // mapping lasts as long as the block.
  void* mapped = nullptr;
  // A dedicated block is sized to one resource, is skipped when allocate looks for room, and is
  // released as soon as that resource is freed.
  bool dedicated = false;
  // Linear resources (buffers, linear images) and optimal images never share a block, so the
  // device's bufferImageGranularity can never be violated between neighbours.
  bool linear = true;
  // Free ranges: offset -> size, coalesced.
  std::map<vk::DeviceSize, vk::DeviceSize> free_ranges;
  // Number of live allocations in the block; free considers releasing the block only when this
  // reaches zero.
  size_t allocation_count = 0;
  vk::DeviceSize allocated_bytes = 0;
};

namespace {

// Rounds up by division rather than by masking, so the alignment need not be a power of two: 100
// aligned to 48 gives 147 / 48 = 3, then 144. Alignments of 0 and 1 leave the value unchanged,
// which also avoids dividing by zero.
vk::DeviceSize align_to(vk::DeviceSize value, vk::DeviceSize alignment) {
  return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

constexpr vk::DeviceSize k_default_large_heap_block = 64ull << 20;
constexpr vk::DeviceSize k_small_heap_limit = 1ull << 30;

// First fit in offset order. With a free range of 1000 bytes at 100, a request for 256 bytes
// aligned to 256 lands at 256, leaving 156 bytes free at 100 and 588 at 512. The gap before the
// aligned start stays free, so the record needs only the aligned offset and the requested size. On
// failure the block and out_offset are untouched.
bool try_place(GpuMemoryBlock& block, vk::DeviceSize size, vk::DeviceSize alignment,
               vk::DeviceSize& out_offset) {
  for (auto it = block.free_ranges.begin(); it != block.free_ranges.end(); ++it) {
    const vk::DeviceSize start = it->first;
    const vk::DeviceSize end = it->first + it->second;
    const vk::DeviceSize aligned = align_to(start, alignment);
    if (aligned + size > end) continue;
    // The iterator is dead after this, so start and end were copied out beforehand; the leftovers
    // go back in as new ranges.
    block.free_ranges.erase(it);
    if (aligned > start) block.free_ranges.emplace(start, aligned - start);
    if (aligned + size < end) block.free_ranges.emplace(aligned + size, end - aligned - size);
    out_offset = aligned;
    return true;
  }
  return false;
}

// Returns a range and merges it with free neighbours on both sides, so no two free ranges ever
// touch. With 256 bytes free at 0 and 512 free at 512, releasing 256 bytes at 256 leaves a single
// range of 1024 at 0. The offset and size must be exactly those try_place handed out.
void release_range(GpuMemoryBlock& block, vk::DeviceSize offset, vk::DeviceSize size) {
  auto next = block.free_ranges.lower_bound(offset);
  if (next != block.free_ranges.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == offset) {
      offset = prev->first;
      size += prev->second;
      // Erasing from a std::map invalidates only the erased iterator, so next can still be used
      // below.
      block.free_ranges.erase(prev);
    }
  }
  if (next != block.free_ranges.end() && offset + size == next->first) {
    size += next->second;
    block.free_ranges.erase(next);
  }
  block.free_ranges.emplace(offset, size);
}

} // namespace

GpuAllocator::GpuAllocator(const GpuAllocatorCreateInfo& info)
    : create_flags(info.flags),
      physical_device(info.physical_device),
      device(info.device),
      preferred_block_size(info.preferred_block_size) {
  // Read first, because the heap count sizes budgets and refresh_budget walks the same heaps.
  memory_props = physical_device.getMemoryProperties();
  const auto properties = physical_device.getProperties();
  // flush_allocation divides by this value, so it is kept at 1 or more.
  non_coherent_atom_size = std::max<vk::DeviceSize>(1, properties.limits.nonCoherentAtomSize);
  buffer_image_granularity = std::max<vk::DeviceSize>(1, properties.limits.bufferImageGranularity);
  max_allocation_count = properties.limits.maxMemoryAllocationCount;
  budgets.resize(memory_props.memoryHeapCount);
  refresh_budget();
}

// The device must still be alive here. Resources bound to these blocks have to be out of use by
// the GPU before the allocator goes.
GpuAllocator::~GpuAllocator() {
  std::lock_guard lock(mutex);
  for (auto& block : blocks) {
    if (block->mapped) device.unmapMemory(block->memory);
    device.freeMemory(block->memory);
  }
  blocks.clear();
}

// Size of a shared block. Unless the creator fixed one, heaps up to 1 GiB use an eighth of the
// heap, but at least 1 MiB, and larger heaps use 64 MiB. A 256 MiB heap therefore gets 32 MiB
// blocks, so one block cannot take up most of a small heap.
vk::DeviceSize GpuAllocator::block_size_for(uint32_t memory_type) const {
  if (preferred_block_size != 0) return preferred_block_size;
  const auto heap_size = memory_props.memoryHeaps[memory_props.memoryTypes[memory_type].heapIndex].size;
  return heap_size <= k_small_heap_limit ? std::max<vk::DeviceSize>(heap_size / 8, 1 << 20)
                                         : k_default_large_heap_block;
}

// Filters out types that the resource, the caller or the required flags rule out, then scores the
// rest: one point for each preferred flag missing and one for each unwanted flag present. The
// lowest score wins. For gpu_only, a type that is only device-local scores 0 and one that is also
// host-visible scores 1. It takes no lock, since it reads nothing that changes after construction.
std::optional<uint32_t> GpuAllocator::find_memory_type(uint32_t type_bits,
                                                       const GpuAllocationCreateInfo& info,
                                                       bool buffer_resource) const {
  using F = vk::MemoryPropertyFlagBits;
  vk::MemoryPropertyFlags required = info.required_flags;
  vk::MemoryPropertyFlags preferred = info.preferred_flags;
  vk::MemoryPropertyFlags unwanted;
  const bool host_access =
      (info.flags & (k_allocation_host_access_sequential_write | k_allocation_host_access_random)) != 0;
  // A hard requirement, because a type the host cannot map would leave the caller without a
  // pointer.
  if (host_access || (info.flags & k_allocation_mapped) != 0) required |= F::eHostVisible;
  if (info.usage == GpuMemoryUsage::gpu_only) {
    preferred |= F::eDeviceLocal;
    unwanted |= F::eHostVisible;
  } else if (host_access) {
    // Random access includes reads, which are slow from uncached memory, so cached types are
    // favoured. Sequential writes avoid cached types, and for buffers device-local ones too,
    // leaving device-local host-visible memory for other uses.
    if (info.flags & k_allocation_host_access_random)
      preferred |= F::eHostCached;
    else
      unwanted |= F::eHostCached | (buffer_resource ? F::eDeviceLocal : vk::MemoryPropertyFlags());
  } else {
    // When only k_allocation_mapped is set, host-visible is both required and unwanted. That adds
    // one point to each remaining candidate alike, so the ranking still comes down to the other
    // flags.
    preferred |= F::eDeviceLocal;
    unwanted |= F::eHostVisible;
  }
  // Memory kinds this allocator never picks unless a caller insists on them.
  const vk::MemoryPropertyFlags exotic =
      F::eLazilyAllocated | F::eProtected | F::eDeviceCoherentAMD | F::eDeviceUncachedAMD;

  std::optional<uint32_t> best;
  int best_cost = 0;
  for (uint32_t i = 0; i < memory_props.memoryTypeCount; ++i) {
    if ((type_bits & (1u << i)) == 0) continue;
    if (info.memory_type_bits != 0 && (info.memory_type_bits & (1u << i)) == 0) continue;
    const auto flags = memory_props.memoryTypes[i].propertyFlags;
    if ((flags & required) != required) continue;
    // Only required flags lift this exclusion; naming such a kind in preferred_flags is not
    // enough.
    if ((flags & exotic & ~required)) continue;
    const int cost = std::popcount(static_cast<uint32_t>(preferred & ~flags)) +
                     std::popcount(static_cast<uint32_t>(unwanted & flags));
    // The strict comparison keeps the lower index on a tie, which preserves the driver's own
    // ordering of equally suitable types.
    if (!best || cost < best_cost) {
      best = i;
      best_cost = cost;
    }
  }
  return best;
}

// Obtains one device allocation and reports failure through the result instead of throwing, so
// allocate can pass it on. Callers hold the mutex.
vk::Result GpuAllocator::allocate_device_memory(uint32_t memory_type, vk::DeviceSize size, float priority,
                                                vk::DeviceMemory& out_memory) {
  vk::MemoryAllocateInfo allocate_info;
  allocate_info.allocationSize = size;
  allocate_info.memoryTypeIndex = memory_type;
  // Extension structures are linked in front of one another through this pointer. They are
  // declared at function scope because the driver reads them during the call below.
  const void* chain = nullptr;
  vk::MemoryPriorityAllocateInfoEXT priority_info;
  if (create_flags & k_allocator_ext_memory_priority) {
    priority_info.priority = std::clamp(priority, 0.0f, 1.0f);
    priority_info.pNext = chain;
    chain = &priority_info;
  }
  vk::MemoryAllocateFlagsInfo flags_info;
  // Set on every allocation when the feature is on, because a shared block may later hold a buffer
  // whose device address is taken.
  if (create_flags & k_allocator_buffer_device_address) {
    flags_info.flags = vk::MemoryAllocateFlagBits::eDeviceAddress;
    flags_info.pNext = chain;
    chain = &flags_info;
  }
  allocate_info.pNext = chain;
  // The C entry point returns its error code, where the Vulkan-Hpp wrapper would raise an
  // exception.
  VkDeviceMemory memory = VK_NULL_HANDLE;
  const auto result = static_cast<vk::Result>(VULKAN_HPP_DEFAULT_DISPATCHER.vkAllocateMemory(
      static_cast<VkDevice>(device), reinterpret_cast<const VkMemoryAllocateInfo*>(&allocate_info), nullptr,
      &memory));
  out_memory = memory;
  return result;
}

// Returns null with the reason in result, or a new record that must go back through free. Type
// selection and the heap check come before the lock because they use only fixed data; everything
// from the limit check to the bookkeeping runs under it.
GpuAllocation GpuAllocator::allocate(const vk::MemoryRequirements& requirements,
                                     const GpuAllocationCreateInfo& info, bool linear, bool buffer_resource,
                                     vk::Result& result) {
  const auto type = find_memory_type(requirements.memoryTypeBits, info, buffer_resource);
  if (!type) {
    result = vk::Result::eErrorFeatureNotPresent;
    return nullptr;
  }
  const uint32_t memory_type = *type;
  // More than the whole heap can never succeed; asking the driver would only be invalid usage.
  if (requirements.size > memory_props.memoryHeaps[memory_props.memoryTypes[memory_type].heapIndex].size) {
    result = vk::Result::eErrorOutOfDeviceMemory;
    return nullptr;
  }
  const bool host_visible = static_cast<bool>(memory_props.memoryTypes[memory_type].propertyFlags &
                                              vk::MemoryPropertyFlagBits::eHostVisible);
  const vk::DeviceSize block_size = block_size_for(memory_type);
  const vk::DeviceSize alignment = std::max<vk::DeviceSize>(requirements.alignment, 1);

  std::lock_guard lock(mutex);
  // Checked under the same lock that records the bytes, so two threads cannot both claim the last
  // of the limit. A request that exactly reaches the limit passes.
  if (allocation_limit && allocated_bytes_locked() + requirements.size > *allocation_limit) {
    result = vk::Result::eErrorOutOfDeviceMemory;
    return nullptr;
  }
  const size_t live = blocks.size();
  // A dedicated request is honoured while the device has allocation slots to spare; past that
  // it is served from a block rather than failing.
  const bool room_for_dedicated = live < static_cast<size_t>(max_allocation_count) * 3 / 4;
  // Shared blocks are allocated at priority 0.5, so a resource asking for more needs memory of its
  // own for its priority to take effect.
  const bool wants_priority = (create_flags & k_allocator_ext_memory_priority) != 0 && info.priority > 0.5f;
  // Anything over half a block is dedicated whatever the slot count: with 64 MiB blocks, 40 MiB
  // gets its own memory and exactly 32 MiB is shared. This also guarantees that a shared request
  // fits in a new block.
  const bool dedicated =
      requirements.size > block_size / 2 ||
      (room_for_dedicated && ((info.flags & k_allocation_dedicated_memory) != 0 || wants_priority));

  GpuMemoryBlock* target = nullptr;
  vk::DeviceSize offset = 0;
  if (!dedicated) {
    for (auto& block : blocks) {
      if (block->dedicated || block->memory_type != memory_type || block->linear != linear) continue;
      if (try_place(*block, requirements.size, alignment, offset)) {
        target = block.get();
        break;
      }
    }
  }
  if (target == nullptr) {
    auto block = std::make_unique<GpuMemoryBlock>();
    block->memory_type = memory_type;
    block->dedicated = dedicated;
    block->linear = linear;
    block->size = dedicated ? requirements.size : block_size;
    result =
        allocate_device_memory(memory_type, block->size, dedicated ? info.priority : 0.5f, block->memory);
    if (result != vk::Result::eSuccess) return nullptr;
    if (host_visible) {
      void* mapped = nullptr;
      // Vulkan allows a memory object to be mapped only once at a time, so the whole block is
      // mapped here and its allocations share that mapping.
      result = static_cast<vk::Result>(VULKAN_HPP_DEFAULT_DISPATCHER.vkMapMemory(
          static_cast<VkDevice>(device), static_cast<VkDeviceMemory>(block->memory), 0, VK_WHOLE_SIZE, 0,
          &mapped));
      if (result != vk::Result::eSuccess) {
        // The block is not in the list yet, so nothing else would release this memory.
        device.freeMemory(block->memory);
        return nullptr;
      }
      block->mapped = mapped;
    }
    block->free_ranges.emplace(0, block->size);
    // Cannot fail: the block is empty, offset 0 satisfies any alignment, and the block is at least
    // as large as the request.
    try_place(*block, requirements.size, alignment, offset);
    // Taken before the move. The block itself stays at the same heap address when the vector
    // grows, so records can keep this pointer.
    target = block.get();
    blocks.push_back(std::move(block));
    if (dedicated) ++dedicated_count;
  }
  target->allocation_count += 1;
  target->allocated_bytes += requirements.size;
  budgets[memory_props.memoryTypes[memory_type].heapIndex].allocation_bytes += requirements.size;
  result = vk::Result::eSuccess;
  return new GpuAllocationRecord{target, offset, requirements.size};
}

// The caller must already hold the mutex; std::mutex is not recursive, so calling allocated_bytes
// from allocate would deadlock.
vk::DeviceSize GpuAllocator::allocated_bytes_locked() const {
  vk::DeviceSize total = 0;
  for (const GpuBudget& heap : budgets) total += heap.allocation_bytes;
  return total;
}

vk::DeviceSize GpuAllocator::allocated_bytes() const {
  std::lock_guard lock(mutex);
  return allocated_bytes_locked();
}

void GpuAllocator::set_allocation_limit(std::optional<vk::DeviceSize> limit) {
  std::lock_guard lock(mutex);
  allocation_limit = limit;
}

// Gives back the range and deletes the record, so the pointer is dead afterwards. Null is
// accepted, which lets the destroy calls pass on whatever they hold.
void GpuAllocator::free(GpuAllocation allocation) {
  if (allocation == nullptr) return;
  std::lock_guard lock(mutex);
  GpuMemoryBlock* block = allocation->block;
  release_range(*block, allocation->offset, allocation->size);
  block->allocation_count -= 1;
  block->allocated_bytes -= allocation->size;
  budgets[memory_props.memoryTypes[block->memory_type].heapIndex].allocation_bytes -= allocation->size;
  delete allocation;
  if (block->allocation_count != 0) return;
  // Keep one empty block per memory kind so a resource that comes and goes each frame does not
  // allocate device memory each time.
  if (!block->dedicated) {
    // The count includes this block, so 1 means it is the last shared block of its type and
    // linearity, and it stays. If another exists, even a full one, the emptied block is released.
    const auto same_kind = std::count_if(blocks.begin(), blocks.end(), [block](const auto& other) {
      return !other->dedicated && other->memory_type == block->memory_type && other->linear == block->linear;
    });
    if (same_kind <= 1) return;
  }
  auto it = std::find_if(blocks.begin(), blocks.end(), [block](const auto& b) { return b.get() == block; });
  if (block->mapped) device.unmapMemory(block->memory);
  device.freeMemory(block->memory);
  if (block->dedicated) --dedicated_count;
  // Last, because erasing destroys the block that the lines above still read.
  blocks.erase(it);
}

GpuAllocation
GpuAllocator::allocate_and_bind(const vk::MemoryRequirements& requirements,
                                const GpuAllocationCreateInfo& info, bool linear, bool buffer_resource,
                                const std::function<VkResult(VkDeviceMemory, vk::DeviceSize)>& bind,
                                const std::function<void()>& destroy_handle, const char* message) {
  vk::Result result = vk::Result::eSuccess;
  GpuAllocation allocation = allocate(requirements, info, linear, buffer_resource, result);
  if (allocation != nullptr) {
    // The mutex is no longer held here, so free can take it again if binding fails.
    result = static_cast<vk::Result>(
        bind(static_cast<VkDeviceMemory>(allocation->block->memory), allocation->offset));
    if (result != vk::Result::eSuccess) {
      free(allocation);
      allocation = nullptr;
    }
  }
  if (allocation == nullptr) {
    destroy_handle();
    // Throws for the failing result, so a caller that gets a return value has a bound allocation.
    vk::resultCheck(result, message);
  }
  return allocation;
}

// The outputs are assigned only once memory is bound, so an exception leaves the caller's handle
// and allocation unchanged and no buffer behind.
void GpuAllocator::create_buffer(const vk::BufferCreateInfo& buffer_info,
                                 const GpuAllocationCreateInfo& alloc_info, vk::Buffer& out_buffer,
                                 GpuAllocation& out_allocation, GpuAllocationInfo* out_info) {
  constexpr const char* message = "vma::Allocator::createBuffer";
  VkBuffer buffer = VK_NULL_HANDLE;
  vk::resultCheck(static_cast<vk::Result>(VULKAN_HPP_DEFAULT_DISPATCHER.vkCreateBuffer(
                      static_cast<VkDevice>(device),
                      reinterpret_cast<const VkBufferCreateInfo*>(&buffer_info), nullptr, &buffer)),
                  message);
  const vk::Buffer handle(buffer);
  out_allocation = allocate_and_bind(
      device.getBufferMemoryRequirements(handle), alloc_info, true, true,
      [&](VkDeviceMemory memory, vk::DeviceSize offset) {
        return VULKAN_HPP_DEFAULT_DISPATCHER.vkBindBufferMemory(static_cast<VkDevice>(device), buffer, memory,
                                                                offset);
      },
      [&] { device.destroyBuffer(handle); }, message);
  out_buffer = handle;
  if (out_info) *out_info = allocation_info(out_allocation);
}

void GpuAllocator::create_image(const vk::ImageCreateInfo& image_info,
                                const GpuAllocationCreateInfo& alloc_info, vk::Image& out_image,
                                GpuAllocation& out_allocation, GpuAllocationInfo* out_info) {
  constexpr const char* message = "vma::Allocator::createImage";
  VkImage image = VK_NULL_HANDLE;
  vk::resultCheck(static_cast<vk::Result>(VULKAN_HPP_DEFAULT_DISPATCHER.vkCreateImage(
                      static_cast<VkDevice>(device), reinterpret_cast<const VkImageCreateInfo*>(&image_info),
                      nullptr, &image)),
                  message);
  const vk::Image handle(image);
  // Chooses which set of blocks the image may share: linear images sit with buffers, while any
  // other tiling is kept apart from them.
  const bool linear = image_info.tiling == vk::ImageTiling::eLinear;
  out_allocation = allocate_and_bind(
      device.getImageMemoryRequirements(handle), alloc_info, linear, false,
      [&](VkDeviceMemory memory, vk::DeviceSize offset) {
        return VULKAN_HPP_DEFAULT_DISPATCHER.vkBindImageMemory(static_cast<VkDevice>(device), image, memory,
                                                               offset);
      },
      [&] { device.destroyImage(handle); }, message);
  out_image = handle;
  if (out_info) *out_info = allocation_info(out_allocation);
}

// The GPU must have finished with the buffer. The handle goes first, so no live buffer refers to
// memory that free may release or hand out again. Either argument may be null.
void GpuAllocator::destroy_buffer(vk::Buffer buffer, GpuAllocation allocation) {
  if (buffer) device.destroyBuffer(buffer);
  free(allocation);
}

void GpuAllocator::destroy_image(vk::Image image, GpuAllocation allocation) {
  if (image) device.destroyImage(image);
  free(allocation);
}

// Takes no lock: the fields it reads stay fixed from allocate until free, so the caller only has
// to keep the allocation alive. Null gives a default-constructed result.
GpuAllocationInfo GpuAllocator::allocation_info(GpuAllocation allocation) const {
  GpuAllocationInfo info;
  if (allocation == nullptr) return info;
  const GpuMemoryBlock* block = allocation->block;
  info.memory_type = block->memory_type;
  info.device_memory = block->memory;
  info.offset = allocation->offset;
  info.size = allocation->size;
  // The block is mapped from its first byte, so the allocation's offset is also its distance from
  // the mapped address.
  info.mapped_data = block->mapped ? static_cast<char*>(block->mapped) + allocation->offset : nullptr;
  return info;
}

// The offset is relative to the allocation, and a size past its end is cut to the end. With
// 64-byte atoms, flushing 100 bytes at 10 in a 200-byte allocation at 256 covers 266 to 366, which
// widens to 256 up to 384.
void GpuAllocator::flush_allocation(GpuAllocation allocation, vk::DeviceSize offset, vk::DeviceSize size) {
  if (allocation == nullptr || size == 0) return;
  const GpuMemoryBlock* block = allocation->block;
  const auto flags = memory_props.memoryTypes[block->memory_type].propertyFlags;
  if ((flags & vk::MemoryPropertyFlagBits::eHostCoherent) ||
      !(flags & vk::MemoryPropertyFlagBits::eHostVisible))
    return;
  if (offset >= allocation->size) return;
  // Comparing against the remaining bytes avoids overflow in offset + size; the check above keeps
  // the subtraction from wrapping.
  const vk::DeviceSize end =
      size == VK_WHOLE_SIZE || size > allocation->size - offset ? allocation->size : offset + size;
  vk::MappedMemoryRange range;
  range.memory = block->memory;
  range.offset = (allocation->offset + offset) / non_coherent_atom_size * non_coherent_atom_size;
  // Vulkan wants the size to be a multiple of the atom size unless the range ends with the memory
  // object, so rounding up is capped at the block's end.
  const vk::DeviceSize range_end =
      std::min(align_to(allocation->offset + end, non_coherent_atom_size), block->size);
  range.size = range_end - range.offset;
  vk::resultCheck(
      static_cast<vk::Result>(VULKAN_HPP_DEFAULT_DISPATCHER.vkFlushMappedMemoryRanges(
          static_cast<VkDevice>(device), 1, reinterpret_cast<const VkMappedMemoryRange*>(&range))),
      "vma::Allocator::flushAllocation");
}

// Overwrites only the driver's usage and budget figures; allocation_bytes is this allocator's own
// count and must survive. Without the budget extension it does nothing, and budget fills in
// estimates instead.
void GpuAllocator::refresh_budget() {
  if ((create_flags & k_allocator_ext_memory_budget) == 0) return;
  vk::PhysicalDeviceMemoryBudgetPropertiesEXT budget_props;
  vk::PhysicalDeviceMemoryProperties2 props2;
  props2.pNext = &budget_props;
  physical_device.getMemoryProperties2(&props2);
  for (uint32_t heap = 0; heap < memory_props.memoryHeapCount; ++heap) {
    budgets[heap].usage = budget_props.heapUsage[heap];
    budgets[heap].budget = budget_props.heapBudget[heap];
  }
}

void GpuAllocator::set_current_frame_index(uint32_t index) {
  std::lock_guard lock(mutex);
  frame_index = index;
  refresh_budget();
}

// Works on a copy of the heap's entry. block_bytes is summed from the live blocks on each call, so
// there is no stored total to keep in step. An unknown heap index yields zeros.
GpuBudget GpuAllocator::budget(uint32_t heap_index) {
  std::lock_guard lock(mutex);
  if (heap_index >= budgets.size()) return {};
  refresh_budget();
  GpuBudget result = budgets[heap_index];
  result.block_bytes = 0;
  for (const auto& block : blocks)
    if (memory_props.memoryTypes[block->memory_type].heapIndex == heap_index)
      result.block_bytes += block->size;
  if ((create_flags & k_allocator_ext_memory_budget) == 0) {
    // Without the extension the best guess is what we hold against 80% of the heap.
    result.usage = result.block_bytes;
    result.budget = memory_props.memoryHeaps[heap_index].size * 8 / 10;
  }
  return result;
}

size_t GpuAllocator::device_allocation_count() const {
  std::lock_guard lock(mutex);
  return blocks.size();
}

// Counts shared blocks only, linear and optimal together; device_allocation_count also includes
// the dedicated ones.
size_t GpuAllocator::block_count(uint32_t memory_type) const {
  std::lock_guard lock(mutex);
  return static_cast<size_t>(std::count_if(blocks.begin(), blocks.end(), [memory_type](const auto& b) {
    return !b->dedicated && b->memory_type == memory_type;
  }));
}

} // namespace tvl
