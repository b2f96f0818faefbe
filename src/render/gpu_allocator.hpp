// GpuAllocator: the program's device-memory allocator. Sub-allocates buffers and images from
// large per-memory-type blocks, keeps host-visible blocks persistently mapped, and locks itself.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <vulkan/vulkan.hpp>

namespace tvl {

// Allocator create flags (what the device offers, from its optional features).
enum GpuAllocatorCreateFlagBits : uint32_t {
  k_allocator_ext_memory_budget = 0x8,
  k_allocator_buffer_device_address = 0x20,
  k_allocator_ext_memory_priority = 0x40,
  k_allocator_khr_maintenance4 = 0x80,
  k_allocator_khr_maintenance5 = 0x100,
};

// Allocation create flags, per resource.
enum GpuAllocationCreateFlagBits : uint32_t {
  k_allocation_dedicated_memory = 0x1,
  k_allocation_mapped = 0x4,
  k_allocation_host_access_sequential_write = 0x400,
  k_allocation_host_access_random = 0x800,
};

enum class GpuMemoryUsage : uint32_t {
  unknown = 0,
  gpu_only = 1,
  auto_select = 7,
};

struct GpuAllocationCreateInfo {
  uint32_t flags = 0;
  GpuMemoryUsage usage = GpuMemoryUsage::auto_select;
  vk::MemoryPropertyFlags required_flags;
  vk::MemoryPropertyFlags preferred_flags;
  uint32_t memory_type_bits = 0; // 0: any
  float priority = 0.0f;
};

struct GpuAllocationInfo {
  uint32_t memory_type = 0;
  vk::DeviceMemory device_memory;
  vk::DeviceSize offset = 0;
  vk::DeviceSize size = 0;
  void* mapped_data = nullptr;
};

struct GpuBudget {
  vk::DeviceSize block_bytes = 0;      // device memory this allocator holds in the heap
  vk::DeviceSize allocation_bytes = 0; // bytes handed out of it
  vk::DeviceSize usage = 0;            // the driver's figure for the whole process, when known
  vk::DeviceSize budget = 0;           // what the driver says the process may use, when known
};

struct GpuMemoryBlock;

// One sub-allocation (or a dedicated device allocation); owned by the allocator.
struct GpuAllocationRecord {
  GpuMemoryBlock* block = nullptr;
  vk::DeviceSize offset = 0;
  vk::DeviceSize size = 0;
};
using GpuAllocation = GpuAllocationRecord*;

struct GpuAllocatorCreateInfo {
  uint32_t flags = 0;
  vk::PhysicalDevice physical_device;
  vk::Device device;
  vk::Instance instance;
  uint32_t vulkan_api_version = VK_API_VERSION_1_2;
  vk::DeviceSize preferred_block_size = 0; // 0: chosen from the heap size
};

class GpuAllocator {
public:
  explicit GpuAllocator(const GpuAllocatorCreateInfo& info);
  ~GpuAllocator();
  GpuAllocator(const GpuAllocator&) = delete;
  GpuAllocator& operator=(const GpuAllocator&) = delete;

  // Raise the Vulkan-Hpp exception of the failing result with the message
  // "vma::Allocator::createBuffer" / "vma::Allocator::createImage".
  void create_buffer(const vk::BufferCreateInfo& buffer_info, const GpuAllocationCreateInfo& alloc_info,
                     vk::Buffer& out_buffer, GpuAllocation& out_allocation, GpuAllocationInfo* out_info);
  void create_image(const vk::ImageCreateInfo& image_info, const GpuAllocationCreateInfo& alloc_info,
                    vk::Image& out_image, GpuAllocation& out_allocation, GpuAllocationInfo* out_info);
  void destroy_buffer(vk::Buffer buffer, GpuAllocation allocation);
  void destroy_image(vk::Image image, GpuAllocation allocation);
  // Raises with "vma::Allocator::flushAllocation". Does nothing on coherent memory.
  void flush_allocation(GpuAllocation allocation, vk::DeviceSize offset, vk::DeviceSize size);
  GpuAllocationInfo allocation_info(GpuAllocation allocation) const;

  void set_current_frame_index(uint32_t index);
  // Every allocation that would take the bytes handed out past limit fails as out of device
  // memory (none: no limit); lets tests and tools walk the failure paths of a full GPU.
  void set_allocation_limit(std::optional<vk::DeviceSize> limit);
  // Bytes handed out across every heap.
  vk::DeviceSize allocated_bytes() const;
  GpuBudget budget(uint32_t heap_index);

  uint32_t flags() const { return create_flags; }
  const vk::PhysicalDeviceMemoryProperties& memory_properties() const { return memory_props; }
  // Device allocations currently held (blocks and dedicated allocations).
  size_t device_allocation_count() const;
  size_t block_count(uint32_t memory_type) const;
  // The memory type create_buffer/create_image would pick (tests and diagnostics).
  std::optional<uint32_t> find_memory_type(uint32_t type_bits, const GpuAllocationCreateInfo& info,
                                           bool buffer_resource) const;

private:
  GpuAllocation allocate(const vk::MemoryRequirements& requirements, const GpuAllocationCreateInfo& info,
                         bool linear, bool buffer_resource, vk::Result& result);
  // Places memory for a freshly created buffer or image and binds it; on failure the handle is
  // destroyed (destroy_handle) and the Vulkan-Hpp error named by message raised.
  GpuAllocation allocate_and_bind(const vk::MemoryRequirements& requirements,
                                  const GpuAllocationCreateInfo& info, bool linear, bool buffer_resource,
                                  const std::function<VkResult(VkDeviceMemory, vk::DeviceSize)>& bind,
                                  const std::function<void()>& destroy_handle, const char* message);
  void free(GpuAllocation allocation);
  vk::Result allocate_device_memory(uint32_t memory_type, vk::DeviceSize size, float priority,
                                    vk::DeviceMemory& out_memory);
  vk::DeviceSize block_size_for(uint32_t memory_type) const;
  void refresh_budget();
  vk::DeviceSize allocated_bytes_locked() const;

  uint32_t create_flags = 0;
  vk::PhysicalDevice physical_device;
  vk::Device device;
  vk::PhysicalDeviceMemoryProperties memory_props;
  vk::DeviceSize non_coherent_atom_size = 1;
  vk::DeviceSize buffer_image_granularity = 1;
  uint32_t max_allocation_count = 4096;
  vk::DeviceSize preferred_block_size = 0;

  // Guards everything below: buffers and images are made by the main thread and the asset
  // upload thread at once.
  mutable std::mutex mutex;
  std::vector<std::unique_ptr<GpuMemoryBlock>> blocks;
  size_t dedicated_count = 0;
  uint32_t frame_index = 0;
  std::vector<GpuBudget> budgets;
  std::optional<vk::DeviceSize> allocation_limit;
};

} // namespace tvl
