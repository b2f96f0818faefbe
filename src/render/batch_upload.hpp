// The two copies the quad batchers make through their staging buffer: the static index buffer at
// start-up and one frame's vertices into the frame's half of the vertex buffer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include <vulkan/vulkan.hpp>

namespace tvl {

class GpuBuffer;
class VulkanContext;

// The staging buffer of two frame halves of half_bytes each, one vertex buffer of half_bytes per
// frame in flight, and the static index buffer filled with the indices. Each frame draws from a
// buffer of its own: an indexed draw may read anywhere in the buffer bound from its offset on, so
// a frame's copy into one shared buffer would race the draws of the frame before.
void create_batch_buffers(VulkanContext& context, vk::DeviceSize half_bytes,
                          std::span<const std::uint16_t> indices, std::unique_ptr<GpuBuffer>& staging,
                          std::array<std::unique_ptr<GpuBuffer>, 2>& vertex_buffers,
                          std::unique_ptr<GpuBuffer>& index_buffer);

// Writes the indices at staging offset 0, copies them to the index buffer on a single-use command
// buffer with a barrier to index input, and waits.
void fill_static_index_buffer(VulkanContext& context, GpuBuffer& staging, GpuBuffer& index_buffer,
                              std::span<const std::uint16_t> indices);

// Copies bytes into the mapped staging buffer at staging_offset and records the copy to the start
// of the frame's vertex buffer, then a barrier to vertex-attribute input on that range.
void record_vertex_upload(vk::CommandBuffer command_buffer, GpuBuffer& staging, GpuBuffer& vertex_buffer,
                          vk::DeviceSize staging_offset, const void* bytes, vk::DeviceSize size);

} // namespace tvl
