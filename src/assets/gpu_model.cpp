// GPU models: buffer creation, recorded and immediate uploads, in-place updates, binding and
// drawing of one level of detail.
#include "assets/gpu_model.hpp"

#include <cstddef>
#include <stdexcept>

#include "assets/asset_handle.hpp"
#include "assets/object_loader.hpp"
#include "assets/object_model.hpp"
#include "assets/transfer_batch.hpp"
#include "render/gpu_buffer.hpp"
#include "render/vulkan_context.hpp"

namespace tvl {

namespace {

using Stage = vk::PipelineStageFlagBits2;
using Access = vk::AccessFlagBits2;

// Byte sizes of one vertex and one index. They size the staging buffers and also turn a part's
// first vertex or index into a byte offset when binding, so index_size has to agree with the
// eUint16 index type used there.
constexpr vk::DeviceSize vertex_size = sizeof(ObjectVertex);
constexpr vk::DeviceSize index_size = sizeof(std::uint16_t);

// Transfer source too, so what a model holds can be read back. Placed in the allocator's shared
// blocks: a track holds thousands of models, more than a driver grants device allocations.
std::unique_ptr<GpuBuffer> make_device_buffer(VulkanContext& context, vk::DeviceSize element_size,
                                              std::size_t count, vk::BufferUsageFlags usage) {
  // The copy commands need the transfer-destination usage bit. Callers return early on empty data,
  // so count is at least 1 here.
  return std::make_unique<GpuBuffer>(context, element_size, static_cast<uint32_t>(count),
                                     usage | vk::BufferUsageFlagBits::eTransferDst |
                                         vk::BufferUsageFlagBits::eTransferSrc,
                                     vk::MemoryPropertyFlagBits::eDeviceLocal, 1, 0);
}

// Expects non-empty data; replace_buffer returns on a count of zero before calling this. Staging
// memory is coherent, so the write needs no explicit flush before the submission that reads it.
template <class T>
std::unique_ptr<GpuBuffer> filled_staging(VulkanContext& context, const std::vector<T>& data) {
  auto staging = make_staging_buffer(context, sizeof(T), static_cast<uint32_t>(data.size()));
  copy_to_mapped_memory(staging->mapped, staging->size, data.data(), data.size() * sizeof(T), 0);
  return staging;
}

void record_copy(vk::CommandBuffer command_buffer, const GpuBuffer& from, const GpuBuffer& to,
                 vk::DeviceSize bytes) {
  command_buffer.copyBuffer(from.buffer, to.buffer, vk::BufferCopy{0, 0, bytes});
}

// The first copy into a new device buffer.
void record_fresh_copy(vk::CommandBuffer command_buffer, const GpuBuffer& from, const GpuBuffer& to,
                       vk::DeviceSize bytes) {
  record_fresh_buffer_barrier(command_buffer, to.buffer);
  record_copy(command_buffer, from, to, bytes);
}

// Rewrites a buffer earlier frames may still read: their reads finish before the copy, the copy
// before later reads.
void record_rewrite(vk::CommandBuffer command_buffer, const GpuBuffer& staging, const GpuBuffer& target,
                    vk::DeviceSize bytes, vk::PipelineStageFlags2 read_stage, vk::AccessFlags2 read_access) {
  // The source access is eNone because a write after a read needs only an execution dependency;
  // there is no earlier write to make available. The barrier also covers draws submitted earlier
  // on the same queue, which is how frames still in flight are held off.
  std::vector<vk::BufferMemoryBarrier2> barriers(1);
  make_buffer_barrier(target.buffer, target.size, barriers[0], read_stage, Access::eNone, Stage::eTransfer,
                      Access::eTransferWrite, VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, 0,
                      VK_WHOLE_SIZE);
  record_barriers(command_buffer, barriers);
  // Only the new data is copied. The target may be larger, and whatever lies past these bytes
  // keeps its old contents.
  record_copy(command_buffer, staging, target, bytes);
  // Makes the copied bytes visible to the vertex or index fetch of later draws. Without it those
  // draws could read old or half-written data.
  make_buffer_barrier(target.buffer, target.size, barriers[0], Stage::eTransfer, Access::eTransferWrite,
                      read_stage, read_access, VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, 0,
                      VK_WHOLE_SIZE);
  record_barriers(command_buffer, barriers);
}

// A fresh buffer's copy before the vertex or index reads of the frames submitted after it.
void record_ready_for_reading(vk::CommandBuffer command_buffer, const GpuBuffer& target,
                              vk::PipelineStageFlags2 read_stage, vk::AccessFlags2 read_access) {
  // Meant for copies recorded on the graphics queue, where one barrier is enough. stage_geometry
  // builds its own barriers because its copy and the reads may be on different queues.
  std::vector<vk::BufferMemoryBarrier2> barriers(1);
  make_buffer_barrier(target.buffer, target.size, barriers[0], Stage::eTransfer, Access::eTransferWrite,
                      read_stage, read_access, VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, 0,
                      VK_WHOLE_SIZE);
  record_barriers(command_buffer, barriers);
}

// Fills the staging buffer and copies it into a new device buffer (the old one destroyed now).
template <class T>
void upload_fresh(VulkanContext& context, vk::CommandBuffer command_buffer, GpuBuffer& staging,
                  std::unique_ptr<GpuBuffer>& target, const std::vector<T>& data,
                  vk::BufferUsageFlags usage) {
  // The old buffer is destroyed immediately, so the GPU must no longer be using it. Buffers that
  // frames may still read go through replace_buffer instead. For empty data the target stays null,
  // which later code takes as "no such buffer".
  target.reset();
  if (data.empty()) return;
  copy_to_mapped_memory(staging.mapped, staging.size, data.data(), data.size() * sizeof(T), 0);
  target = make_device_buffer(context, sizeof(T), data.size(), usage);
  record_fresh_copy(command_buffer, staging, *target, data.size() * sizeof(T));
}

// Keeps a device buffer that is large enough and rewrites it, else retires it and makes a new
// one; the staging buffer goes to keep (the caller's submission reads it).
template <class T>
void replace_buffer(VulkanContext& context, vk::CommandBuffer command_buffer,
                    std::unique_ptr<GpuBuffer>& target, const std::vector<T>& data,
                    vk::BufferUsageFlags usage, vk::PipelineStageFlags2 read_stage,
                    vk::AccessFlags2 read_access, std::vector<std::unique_ptr<GpuBuffer>>& retired,
                    std::vector<std::shared_ptr<void>>& keep) {
  const std::size_t count = data.size();
  // With room for 300 elements, 240 new ones are rewritten in place, while 360 retire the buffer.
  // A rewrite does not change element_count, so a later update with 280 still fits. Moving from
  // target leaves it null, and the test below uses that to choose between rewriting and creating.
  if (target && (count == 0 || target->element_size < sizeof(T) || target->element_count < count))
    retired.push_back(std::move(target));
  if (count == 0) return;
  auto staging = filled_staging(context, data);
  if (target) {
    record_rewrite(command_buffer, *staging, *target, count * sizeof(T), read_stage, read_access);
  } else {
    target = make_device_buffer(context, sizeof(T), count, usage);
    record_fresh_copy(command_buffer, *staging, *target, count * sizeof(T));
    record_ready_for_reading(command_buffer, *target, read_stage, read_access);
  }
  // The shared_ptr<void> still remembers how to delete a GpuBuffer, so the submission can hold
  // staging buffers without knowing their type. Freeing the staging buffer any earlier would pull
  // it away from a copy that has not run yet.
  keep.push_back(std::shared_ptr<GpuBuffer>(std::move(staging)));
}

} // namespace

// One interleaved stream at binding 0, the same binding that bind_part_buffers fills.
std::vector<vk::VertexInputBindingDescription> model_vertex_bindings() {
  return {
      vk::VertexInputBindingDescription{0, static_cast<uint32_t>(vertex_size), vk::VertexInputRate::eVertex}};
}

// The locations must match the vertex shader's inputs. offsetof follows a reordering of
// ObjectVertex, but a changed member type needs its format changed here too. The two slots are
// signed integers and colour is an unsigned integer, so the shader must declare them as such.
std::vector<vk::VertexInputAttributeDescription> model_vertex_attributes() {
  return {
      {0, 0, vk::Format::eR32G32B32Sfloat, offsetof(ObjectVertex, position)},
      {1, 0, vk::Format::eR32G32B32Sfloat, offsetof(ObjectVertex, normal)},
      {2, 0, vk::Format::eR32G32Sfloat, offsetof(ObjectVertex, texcoord)},
      {3, 0, vk::Format::eR32Sint, offsetof(ObjectVertex, texture_slot)},
      {4, 0, vk::Format::eR32Sint, offsetof(ObjectVertex, sampler_slot)},
      {5, 0, vk::Format::eR32Sfloat, offsetof(ObjectVertex, shade)},
      {6, 0, vk::Format::eR32Uint, offsetof(ObjectVertex, colour)},
  };
}

std::unique_ptr<GpuBuffer> make_staging_buffer(VulkanContext& context, vk::DeviceSize element_size,
                                               uint32_t count) {
  return std::make_unique<GpuBuffer>(context, element_size, count, k_staging_usage, k_staging_memory, 1,
                                     k_staging_allocation);
}

GpuModel::GpuModel(VulkanContext& context) : context(&context) {}

GpuModel::GpuModel(VulkanContext& context, ModelGeometry&& geometry) : context(&context) {
  take_tables(geometry);
  // The tables and hashes are already taken at this point, so a geometry without vertices still
  // gives a model that update can compare against. Both buffers stay null and indexed stays false.
  if (geometry.vertices.empty()) return;
  // Holds the command buffer while the steps below may throw; release() gives it up only when
  // everything is recorded and ready to submit.
  CommandBufferGuard commands(context.device, context.command_pool,
                              begin_single_time_commands(context.command_pool, context.device));
  std::shared_ptr<GpuBuffer> vertex_staging =
      make_staging_buffer(context, vertex_size, static_cast<uint32_t>(geometry.vertices.size()));
  // Stays null for a geometry without indices and is passed to submit_upload that way.
  std::shared_ptr<GpuBuffer> index_staging;
  upload_vertices(commands.get(), *vertex_staging, geometry.vertices);
  record_ready_for_reading(commands.get(), *vertex_buffer, Stage::eVertexAttributeInput,
                           Access::eVertexAttributeRead);
  indexed = !geometry.indices.empty();
  if (indexed) {
    index_staging = make_staging_buffer(context, index_size, static_cast<uint32_t>(geometry.indices.size()));
    upload_indices(commands.get(), *index_staging, geometry.indices);
    record_ready_for_reading(commands.get(), *index_buffer, Stage::eIndexInput, Access::eIndexRead);
  }
  // Not waited for: the frames that draw the model are submitted after it on the same queue. The
  // staging buffers live until it is done.
  context.submit_upload(commands.release(), {std::move(vertex_staging), std::move(index_staging)});
}

GpuModel::~GpuModel() {
  index_buffer.reset();
  vertex_buffer.reset();
}

// Moves the tables and copies the loader index and hashes, but leaves vertices and indices in
// geometry, because the callers upload those afterwards. The explicit clears give the moved-from
// vectors a defined empty state.
void GpuModel::take_tables(ModelGeometry& geometry) {
  parts = std::move(geometry.parts);
  texture_slots = std::move(geometry.texture_slots);
  sampler_slots = std::move(geometry.sampler_slots);
  geometry.parts.clear();
  geometry.texture_slots.clear();
  geometry.sampler_slots.clear();
  loader_index = geometry.loader_index;
  vertex_hash = geometry.vertex_hash;
  index_hash = geometry.index_hash;
}

void GpuModel::upload_vertices(vk::CommandBuffer command_buffer, GpuBuffer& staging,
                               const std::vector<ObjectVertex>& vertices) {
  upload_fresh(*context, command_buffer, staging, vertex_buffer, vertices,
               vk::BufferUsageFlagBits::eVertexBuffer);
}

void GpuModel::upload_indices(vk::CommandBuffer command_buffer, GpuBuffer& staging,
                              const std::vector<std::uint16_t>& indices) {
  upload_fresh(*context, command_buffer, staging, index_buffer, indices,
               vk::BufferUsageFlagBits::eIndexBuffer);
}

void GpuModel::stage_geometry(ModelStagingBuffers& out, ModelGeometry& geometry,
                              vk::CommandBuffer command_buffer, bool same_queue, uint32_t transfer_family,
                              uint32_t graphics_family, std::vector<vk::BufferMemoryBarrier2>& release,
                              std::vector<vk::BufferMemoryBarrier2>& acquire) {
  take_tables(geometry);
  // Drops any staging pair out still held, so a submission that reads the old pair must have
  // completed.
  out = ModelStagingBuffers{};
  indexed = !geometry.indices.empty();
  // A model without parts has nothing to upload; the allocator takes no empty buffers.
  if (geometry.vertices.empty()) {
    indexed = false;
    return;
  }
  out.vertices = make_staging_buffer(*context, vertex_size, static_cast<uint32_t>(geometry.vertices.size()));
  upload_vertices(command_buffer, *out.vertices, geometry.vertices);
  if (indexed) {
    out.indices = make_staging_buffer(*context, index_size, static_cast<uint32_t>(geometry.indices.size()));
    upload_indices(command_buffer, *out.indices, geometry.indices);
  }

  struct Target {
    const GpuBuffer* buffer;
    vk::PipelineStageFlags2 stage;
    vk::AccessFlags2 access;
  };
  // index_buffer is null for an unindexed model, and the loop skips it.
  const Target targets[] = {
      {vertex_buffer.get(), Stage::eVertexAttributeInput, Access::eVertexAttributeRead},
      {index_buffer.get(), Stage::eIndexInput, Access::eIndexRead},
  };
  for (const Target& t : targets) {
    if (t.buffer == nullptr) continue;
    vk::BufferMemoryBarrier2 barrier;
    // On one queue this single barrier orders the copy before the reads. Otherwise it is only the
    // release half: the destination is eNone, since the reading stages belong to the graphics
    // queue, and the acquire below completes the handover.
    make_buffer_barrier(t.buffer->buffer, t.buffer->size, barrier, Stage::eTransfer, Access::eTransferWrite,
                        same_queue ? t.stage : Stage::eNone, same_queue ? t.access : Access::eNone,
                        transfer_family, graphics_family, 0, VK_WHOLE_SIZE);
    release.push_back(barrier);
    if (!same_queue) {
      // The acquire half must name the same buffer range and the same family pair as the release,
      // and must execute after it, so the two submissions need a semaphore between them. If both
      // families are equal, no ownership moves and these act as plain barriers.
      make_buffer_barrier(t.buffer->buffer, t.buffer->size, barrier, Stage::eNone, Access::eNone, t.stage,
                          t.access, transfer_family, graphics_family, 0, VK_WHOLE_SIZE);
      acquire.push_back(barrier);
    }
  }
}

void GpuModel::update(const ObjectLoader& loader, const ObjectModel& model, const SamplerCache& samplers,
                      std::vector<std::unique_ptr<GpuBuffer>>& retired) {
  if (loader_index != asset_handle_loader(model.handle))
    throw std::invalid_argument(
        "Attempted model update from world object that did not come from the same loader");
  ModelGeometry geometry;
  convert_model_geometry(geometry, loader, model, samplers);
  // Compared before take_tables overwrites the stored hashes. If both match, the update ends with
  // the buffers and tables untouched; if only the vertex hash differs, the index buffer is left
  // alone.
  const bool vertices_changed = vertex_hash != geometry.vertex_hash;
  const bool indices_changed = index_hash != geometry.index_hash;
  if (!vertices_changed && !indices_changed) return;

  take_tables(geometry);
  indexed = !geometry.indices.empty();
  CommandBufferGuard commands(context->device, context->command_pool,
                              begin_single_time_commands(context->command_pool, context->device));
  std::vector<std::shared_ptr<void>> staging;
  if (vertices_changed) replace_vertices(commands.get(), geometry, retired, staging);
  if (indices_changed) replace_indices(commands.get(), geometry, retired, staging);
  // Not waited for: see the constructor.
  context->submit_upload(commands.release(), std::move(staging));
}

void GpuModel::replace_vertices(vk::CommandBuffer command_buffer, const ModelGeometry& geometry,
                                std::vector<std::unique_ptr<GpuBuffer>>& retired,
                                std::vector<std::shared_ptr<void>>& staging) {
  replace_buffer(*context, command_buffer, vertex_buffer, geometry.vertices,
                 vk::BufferUsageFlagBits::eVertexBuffer, Stage::eVertexAttributeInput,
                 Access::eVertexAttributeRead, retired, staging);
}

void GpuModel::replace_indices(vk::CommandBuffer command_buffer, const ModelGeometry& geometry,
                               std::vector<std::unique_ptr<GpuBuffer>>& retired,
                               std::vector<std::shared_ptr<void>>& staging) {
  replace_buffer(*context, command_buffer, index_buffer, geometry.indices,
                 vk::BufferUsageFlagBits::eIndexBuffer, Stage::eIndexInput, Access::eIndexRead, retired,
                 staging);
}

// Binds at the part's own start: a first_index of 600 gives byte offset 1200. Since the vertex
// buffer is offset too, index 0 means the part's first vertex, and 16-bit indices only have to
// span one part. The model must have a vertex buffer.
void GpuModel::bind_part_buffers(vk::CommandBuffer command_buffer, std::size_t part) const {
  const GpuModelPart& p = parts[part];
  command_buffer.bindVertexBuffers(0, vertex_buffer->buffer, p.first_vertex * vertex_size);
  if (indexed)
    command_buffer.bindIndexBuffer(index_buffer->buffer, p.first_index * index_size, vk::IndexType::eUint16);
}

// out is replaced only after conversion and construction succeed, so an exception leaves the
// previous model in place. On success that previous model is destroyed at once.
void create_gpu_model(std::unique_ptr<GpuModel>& out, VulkanContext& context, const ObjectLoader& loader,
                      const ObjectModel& model, const SamplerCache& samplers) {
  ModelGeometry geometry;
  convert_model_geometry(geometry, loader, model, samplers);
  out = std::make_unique<GpuModel>(context, std::move(geometry));
}

// All offsets are zero because bind_part_buffers has already moved the buffers to this part;
// binding one part and drawing another would read the wrong range. indexed must be the model's own
// flag, since an index buffer is bound only when it is set.
void draw_model_part(bool indexed, const std::vector<GpuModelPart>& parts, vk::CommandBuffer command_buffer,
                     std::size_t part) {
  const GpuModelPart& p = parts[part];
  if (indexed)
    command_buffer.drawIndexed(static_cast<uint32_t>(p.index_count), 1, 0, 0, 0);
  else
    command_buffer.draw(static_cast<uint32_t>(p.vertex_count), 1, 0, 0);
}

} // namespace tvl
