// The two copies the quad batchers make through their staging buffer: the static index buffer at
// start-up and one frame's vertices into the frame's half of the vertex buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include <vulkan/vulkan.hpp>

namespace tvl {

class GpuBuffer;
class VulkanContext;

// The staging and vertex buffers of two frame halves of half_bytes each, and the static index
// buffer filled with the indices.
void create_batch_buffers(VulkanContext& context, vk::DeviceSize half_bytes,
                          std::span<const std::uint16_t> indices, std::unique_ptr<GpuBuffer>& staging,
                          std::unique_ptr<GpuBuffer>& vertex_buffer,
                          std::unique_ptr<GpuBuffer>& index_buffer);

// Writes the indices at staging offset 0, copies them to the index buffer on a single-use command
// buffer with a barrier to index input, and waits.
void fill_static_index_buffer(VulkanContext& context, GpuBuffer& staging, GpuBuffer& index_buffer,
                              std::span<const std::uint16_t> indices);

// Copies bytes into the mapped staging buffer at offset and records the copy to the same offset of
// the vertex buffer, then a barrier to vertex-attribute input on that range.
void record_vertex_upload(vk::CommandBuffer command_buffer, GpuBuffer& staging, GpuBuffer& vertex_buffer,
                          vk::DeviceSize offset, const void* bytes, vk::DeviceSize size);

} // namespace tvl
