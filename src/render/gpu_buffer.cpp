// GPU buffer creation, element addressing, mapped writes and flushes.
#include "render/gpu_buffer.hpp"

#include <cstring>

#include "render/vulkan_context.hpp"

namespace tvl {

// Ties a Vulkan buffer to its memory for the lifetime of one object and offers helpers for filling
// mapped memory and describing buffers to descriptors and barriers. Both constructors work out the
// layout and then call create, which gets the buffer and memory from the context's allocator; the
// destructor returns them, so the allocator must outlive the buffer. Host data goes through
// write_element and then flush, which address elements by index times stride. A plain buffer has
// stride 0, so every index there refers to its start.
GpuBuffer::GpuBuffer(VulkanContext& context, vk::DeviceSize size, vk::BufferUsageFlags usage,
                     vk::MemoryPropertyFlags memory_properties, uint32_t allocation_flags)
    : allocator(context.allocator.get()),
      size(size),
      data_size(size),
      element_size(size),
      stride(0),
      element_count(1),
      usage(static_cast<uint32_t>(usage)),
      memory_properties(static_cast<uint32_t>(memory_properties)),
      allocation_flags(allocation_flags) {
  create();
}

// Elements are padded to the alignment, while data_size counts them unpadded. Three 100-byte
// elements aligned to 64 get a stride of 128, a size of 384 and a data_size of 300.
GpuBuffer::GpuBuffer(VulkanContext& context, vk::DeviceSize element_size, uint32_t element_count,
                     vk::BufferUsageFlags usage, vk::MemoryPropertyFlags memory_properties,
                     vk::DeviceSize alignment, uint32_t allocation_flags)
    : allocator(context.allocator.get()),
      data_size(element_size * element_count),
      element_size(element_size),
      stride(align_up(element_size, alignment)),
      element_count(element_count),
      usage(static_cast<uint32_t>(usage)),
      memory_properties(static_cast<uint32_t>(memory_properties)),
      allocation_flags(allocation_flags) {
  // Set in the body because size is declared before stride, and members are initialised in
  // declaration order.
  size = static_cast<vk::DeviceSize>(element_count) * stride;
  create();
}

void GpuBuffer::create() {
  allocate_buffer(*allocator, size, vk::BufferUsageFlags(usage), vk::MemoryPropertyFlags(memory_properties),
                  allocation_flags, buffer, allocation, allocation_info);
  // The allocator reports an address for any host-visible memory, but it is exposed here only if
  // the caller asked for a mapping; otherwise mapped stays null.
  if (allocation_flags & k_allocation_mapped) mapped = allocation_info.mapped_data;
}

GpuBuffer::~GpuBuffer() {
  // Persistently mapped memory is unmapped with its block, never per buffer.
  mapped = nullptr;
  allocator->destroy_buffer(buffer, allocation);
}

// Needs a buffer created with k_allocation_mapped. A byte_count of VK_WHOLE_SIZE copies data_size
// bytes to the start of the buffer, whatever the index.
void GpuBuffer::write_element(const void* source, uint32_t index, vk::DeviceSize byte_count) {
  if (byte_count == 0) byte_count = element_size;
  copy_to_mapped_memory(mapped, data_size, source, byte_count, static_cast<vk::DeviceSize>(index) * stride);
}

// Unlike in write_element, a byte_count of 0 does nothing here. VK_WHOLE_SIZE flushes from the
// element to the end of the allocation.
void GpuBuffer::flush(uint32_t index, vk::DeviceSize byte_count) {
  allocator->flush_allocation(allocation, static_cast<vk::DeviceSize>(index) * stride, byte_count);
}

void copy_to_mapped_memory(void* dst, vk::DeviceSize dst_size, const void* src, vk::DeviceSize src_size,
                           vk::DeviceSize offset) {
  if (src_size == VK_WHOLE_SIZE) {
    std::memcpy(dst, src, dst_size);
    return;
  }
  std::memcpy(static_cast<char*>(dst) + offset, src, src_size);
}

vk::DeviceSize align_up(vk::DeviceSize value, vk::DeviceSize alignment) {
  if (alignment == 0) return value;
  // Clearing the low bits rounds down after the addition has pushed past the boundary: 100 aligned
  // to 64 becomes 163, then 128.
  return (value + alignment - 1) & ~(alignment - 1);
}

void make_buffer_info(vk::Buffer buffer, vk::DescriptorBufferInfo& out, vk::DeviceSize range,
                      vk::DeviceSize offset) {
  out.buffer = buffer;
  out.offset = offset;
  out.range = range;
}

void make_element_buffer_info(vk::Buffer buffer, vk::DeviceSize stride, vk::DescriptorBufferInfo& out,
                              uint32_t index) {
  out.buffer = buffer;
  out.offset = static_cast<vk::DeviceSize>(index) * stride;
  // Covers the element's padding as well; zeroed_first_element narrows it to the element type.
  out.range = stride;
}

void make_buffer_barrier(vk::Buffer buffer, vk::DeviceSize buffer_size, vk::BufferMemoryBarrier2& out,
                         vk::PipelineStageFlags2 src_stage, vk::AccessFlags2 src_access,
                         vk::PipelineStageFlags2 dst_stage, vk::AccessFlags2 dst_access,
                         uint32_t src_queue_family, uint32_t dst_queue_family, vk::DeviceSize offset,
                         vk::DeviceSize size) {
  out = vk::BufferMemoryBarrier2{};
  out.srcStageMask = src_stage;
  out.srcAccessMask = src_access;
  out.dstStageMask = dst_stage;
  out.dstAccessMask = dst_access;
  out.srcQueueFamilyIndex = src_queue_family;
  out.dstQueueFamilyIndex = dst_queue_family;
  out.buffer = buffer;
  out.offset = offset;
  // When buffer_size is itself VK_WHOLE_SIZE, the value goes through unchanged, and Vulkan reads
  // it as everything from offset to the end.
  out.size = size == VK_WHOLE_SIZE ? buffer_size : size;
}

// Must be recorded before the copy it protects. The source access is empty because nothing earlier
// has to be made visible; only the order of execution matters. The ignored queue families mean no
// ownership transfer.
void record_fresh_buffer_barrier(vk::CommandBuffer command_buffer, vk::Buffer buffer) {
  vk::BufferMemoryBarrier2 barrier;
  make_buffer_barrier(buffer, VK_WHOLE_SIZE, barrier, fresh_memory_stages, vk::AccessFlagBits2::eNone,
                      vk::PipelineStageFlagBits2::eCopy, vk::AccessFlagBits2::eTransferWrite,
                      VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, 0, VK_WHOLE_SIZE);
  command_buffer.pipelineBarrier2(
      vk::DependencyInfo{.bufferMemoryBarrierCount = 1, .pBufferMemoryBarriers = &barrier});
}

} // namespace tvl
