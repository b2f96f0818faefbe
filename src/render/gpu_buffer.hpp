// GpuBuffer: one Vulkan buffer with its memory, plain or as equally spaced elements, and the
// mapped-memory copy and descriptor/barrier builders that go with it.
#pragma once

#include <cstdint>

#include <vulkan/vulkan.hpp>

#include "render/gpu_allocator.hpp"

namespace tvl {

class VulkanContext;

class GpuBuffer {
public:
  // A plain buffer of size bytes.
  GpuBuffer(VulkanContext& context, vk::DeviceSize size, vk::BufferUsageFlags usage,
            vk::MemoryPropertyFlags memory_properties, uint32_t allocation_flags);
  // element_count elements of element_size bytes, each starting at a multiple of alignment.
  GpuBuffer(VulkanContext& context, vk::DeviceSize element_size, uint32_t element_count,
            vk::BufferUsageFlags usage, vk::MemoryPropertyFlags memory_properties, vk::DeviceSize alignment,
            uint32_t allocation_flags);
  ~GpuBuffer();
  GpuBuffer(const GpuBuffer&) = delete;
  GpuBuffer& operator=(const GpuBuffer&) = delete;

  // Copies byte_count bytes (0: element_size) to element index; no bounds check.
  void write_element(const void* source, uint32_t index, vk::DeviceSize byte_count = 0);
  void flush(uint32_t index, vk::DeviceSize byte_count);

  GpuAllocator* allocator = nullptr;
  void* mapped = nullptr;
  vk::Buffer buffer;
  GpuAllocation allocation = nullptr;
  vk::DeviceSize size = 0;
  vk::DeviceSize data_size = 0;
  vk::DeviceSize element_size = 0;
  vk::DeviceSize stride = 0;
  uint32_t element_count = 1;
  uint32_t usage = 0;
  uint32_t memory_properties = 0;
  uint32_t allocation_flags = 0;
  GpuAllocationInfo allocation_info;

private:
  void create();
};

// The common buffer kinds.
inline constexpr vk::BufferUsageFlags k_staging_usage = vk::BufferUsageFlagBits::eTransferSrc;
inline constexpr vk::MemoryPropertyFlags k_staging_memory =
    vk::MemoryPropertyFlagBits::eHostVisible | vk::MemoryPropertyFlagBits::eHostCoherent;
inline constexpr uint32_t k_staging_allocation =
    k_allocation_mapped | k_allocation_host_access_sequential_write;

// With src_size all bits set, copies dst_size bytes and ignores offset; else src_size bytes to
// dst + offset. Callers keep the copy inside the mapping.
void copy_to_mapped_memory(void* dst, vk::DeviceSize dst_size, const void* src, vk::DeviceSize src_size,
                           vk::DeviceSize offset);
// Alignment must be a power of two; 0 leaves the value as it is.
vk::DeviceSize align_up(vk::DeviceSize value, vk::DeviceSize alignment);
void make_buffer_info(vk::Buffer buffer, vk::DescriptorBufferInfo& out, vk::DeviceSize range,
                      vk::DeviceSize offset);
void make_element_buffer_info(vk::Buffer buffer, vk::DeviceSize stride, vk::DescriptorBufferInfo& out,
                              uint32_t index);
// The buffer's first element zeroed and flushed, and the descriptor range of it: what a draw
// that binds an element reads when nothing of its own is drawn (the boot's warm-up draws).
template <class Element>
vk::DescriptorBufferInfo zeroed_first_element(GpuBuffer& buffer) {
  const Element zeroed{};
  buffer.write_element(&zeroed, 0, sizeof(zeroed));
  buffer.flush(0, VK_WHOLE_SIZE);
  vk::DescriptorBufferInfo info;
  make_element_buffer_info(buffer.buffer, buffer.stride, info, 0);
  info.range = sizeof(Element);
  return info;
}
// The first write into fresh memory (a new image's first layout transition, a new buffer's first
// copy) waits for every earlier command of its queue. The memory may have belonged to a resource
// that frames read, freed once the host had waited for their fences: that wait alone orders the
// write after the reads, and the validation layer ties each wait the program makes (a fence waited
// for or polled, the reads' own or a later one of the queue, an idle queue) to them. The queue's
// wait is a second guard: should memory ever be reused before the host waited, the write is still
// safe on its queue.
inline constexpr vk::PipelineStageFlags2 fresh_memory_stages = vk::PipelineStageFlagBits2::eAllCommands;

// Records that wait before a copy writes the whole of a fresh buffer.
void record_fresh_buffer_barrier(vk::CommandBuffer command_buffer, vk::Buffer buffer);

void make_buffer_barrier(vk::Buffer buffer, vk::DeviceSize buffer_size, vk::BufferMemoryBarrier2& out,
                         vk::PipelineStageFlags2 src_stage, vk::AccessFlags2 src_access,
                         vk::PipelineStageFlags2 dst_stage, vk::AccessFlags2 dst_access,
                         uint32_t src_queue_family, uint32_t dst_queue_family, vk::DeviceSize offset,
                         vk::DeviceSize size);

} // namespace tvl
