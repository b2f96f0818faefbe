// Staging copies of the quad batchers.
#include "render/batch_upload.hpp"

#include "render/gpu_buffer.hpp"
#include "render/vulkan_context.hpp"

namespace tvl {

namespace {

// Moves index and vertex data from host-visible staging buffers into the device-local buffers that
// draws read. create_batch_buffers allocates them all and fills the index staging at once; the two
// record functions then only add commands to the caller's command buffer, so the GPU copies happen
// when that buffer is submitted and executed. Both go through this helper, which places a barrier
// on each side of the copy: the first holds the transfer until earlier reads at dst_stage are
// done, the second makes the new bytes visible to later ones.
void record_copy_with_barrier(vk::CommandBuffer cb, const GpuBuffer& staging, const GpuBuffer& target,
                              vk::DeviceSize staging_offset, vk::DeviceSize size,
                              vk::PipelineStageFlags2 dst_stage, vk::AccessFlags2 dst_access) {
  const vk::DeviceSize offset = 0;
  vk::BufferMemoryBarrier2 barrier;
  // Frames two apart share a vertex buffer. The host's wait for the earlier frame's fence already
  // puts its draws before this copy, but the validation layer does not always connect that wait
  // to them; the barrier orders them on the queue itself, whatever the host waited for.
  make_buffer_barrier(target.buffer, target.size, barrier, dst_stage, vk::AccessFlagBits2::eNone,
                      vk::PipelineStageFlagBits2::eTransfer, vk::AccessFlagBits2::eTransferWrite,
                      VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, offset, size);
  vk::DependencyInfo before;
  before.setBufferMemoryBarriers(barrier);
  cb.pipelineBarrier2(before);
  // Only the source is offset: vertices staged in the second half still land at byte 0 of their
  // own vertex buffer.
  cb.copyBuffer(staging.buffer, target.buffer, vk::BufferCopy{staging_offset, offset, size});
  // Refilling the same struct is fine because pipelineBarrier2 has already consumed the first
  // barrier. Without this second one, a draw could fetch vertices or indices before the copy has
  // written them.
  make_buffer_barrier(target.buffer, target.size, barrier, vk::PipelineStageFlagBits2::eTransfer,
                      vk::AccessFlagBits2::eTransferWrite, dst_stage, dst_access, VK_QUEUE_FAMILY_IGNORED,
                      VK_QUEUE_FAMILY_IGNORED, offset, size);
  vk::DependencyInfo dependency;
  dependency.setBufferMemoryBarriers(barrier);
  cb.pipelineBarrier2(dependency);
}

} // namespace

void create_batch_buffers(VulkanContext& context, vk::DeviceSize half_bytes,
                          std::span<const std::uint16_t> indices, std::unique_ptr<GpuBuffer>& staging,
                          std::array<std::unique_ptr<GpuBuffer>, 2>& vertex_buffers,
                          std::unique_ptr<GpuBuffer>& index_buffer,
                          std::unique_ptr<GpuBuffer>& index_staging) {
  // For a half_bytes of 65536 this is 131072 bytes, with the halves at offsets 0 and 65536, so the
  // host can write one frame's half while the GPU still copies from the other.
  staging = std::make_unique<GpuBuffer>(context, 2 * half_bytes, k_staging_usage, k_staging_memory,
                                        k_staging_allocation);
  for (std::unique_ptr<GpuBuffer>& vertex_buffer : vertex_buffers)
    vertex_buffer = std::make_unique<GpuBuffer>(
        context, half_bytes, vk::BufferUsageFlagBits::eVertexBuffer | vk::BufferUsageFlagBits::eTransferDst,
        vk::MemoryPropertyFlagBits::eDeviceLocal, k_allocation_dedicated_memory);
  index_buffer = std::make_unique<GpuBuffer>(
      context, indices.size_bytes(),
      vk::BufferUsageFlagBits::eIndexBuffer | vk::BufferUsageFlagBits::eTransferDst,
      vk::MemoryPropertyFlagBits::eDeviceLocal, k_allocation_dedicated_memory);
  // A staging buffer of their own: the batcher's is rewritten by the host every frame.
  index_staging = std::make_unique<GpuBuffer>(context, indices.size_bytes(), k_staging_usage,
                                              k_staging_memory, k_staging_allocation);
  // The indices are copied here, so the caller's span need not outlive the call. index_staging
  // must, until the GPU has executed the copy that record_index_upload records.
  copy_to_mapped_memory(index_staging->mapped, index_staging->size, indices.data(), indices.size_bytes(), 0);
}

void record_index_upload(vk::CommandBuffer command_buffer, const GpuBuffer& index_staging,
                         const GpuBuffer& index_buffer) {
  // The length comes from the target; create_batch_buffers gives both index buffers the same size,
  // so the copy stays within the staging data.
  record_copy_with_barrier(command_buffer, index_staging, index_buffer, 0, index_buffer.size,
                           vk::PipelineStageFlagBits2::eIndexInput, vk::AccessFlagBits2::eIndexRead);
}

void record_vertex_upload(vk::CommandBuffer command_buffer, GpuBuffer& staging, GpuBuffer& vertex_buffer,
                          vk::DeviceSize staging_offset, const void* bytes, vk::DeviceSize size) {
  // The host write happens now, the GPU copy only on execution: bytes may be released after the
  // call, but this staging range must stay unchanged until the copy has run. size must not be 0,
  // since Vulkan does not allow an empty copy region.
  copy_to_mapped_memory(staging.mapped, staging.size, bytes, size, staging_offset);
  record_copy_with_barrier(command_buffer, staging, vertex_buffer, staging_offset, size,
                           vk::PipelineStageFlagBits2::eVertexAttributeInput,
                           vk::AccessFlagBits2::eVertexAttributeRead);
}

} // namespace tvl
