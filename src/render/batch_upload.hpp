// The two copies the quad batchers make through staging buffers: the static index buffer in the
// first frame and one frame's vertices into the frame's half of the vertex buffer.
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
// frame in flight, and the static index buffer with a staging buffer holding its indices, which
// the first frame that uploads copies (record_index_upload): nothing is submitted while the
// program starts, when the software driver would make every pipeline built meanwhile wait for it.
// Each frame draws from a vertex buffer of its own: an indexed draw may read anywhere in the buffer
// bound from its offset on, so a frame's copy into one shared buffer would race the draws of the
// frame before.
void create_batch_buffers(VulkanContext& context, vk::DeviceSize half_bytes,
                          std::span<const std::uint16_t> indices, std::unique_ptr<GpuBuffer>& staging,
                          std::array<std::unique_ptr<GpuBuffer>, 2>& vertex_buffers,
                          std::unique_ptr<GpuBuffer>& index_buffer,
                          std::unique_ptr<GpuBuffer>& index_staging);

// Records the copy of the staged indices to the index buffer with a barrier to index input.
void record_index_upload(vk::CommandBuffer command_buffer, const GpuBuffer& index_staging,
                         const GpuBuffer& index_buffer);

// Copies bytes into the mapped staging buffer at staging_offset and records the copy to the start
// of the frame's vertex buffer, then a barrier to vertex-attribute input on that range.
void record_vertex_upload(vk::CommandBuffer command_buffer, GpuBuffer& staging, GpuBuffer& vertex_buffer,
                          vk::DeviceSize staging_offset, const void* bytes, vk::DeviceSize size);

} // namespace tvl
