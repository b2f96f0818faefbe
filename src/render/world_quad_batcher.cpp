// Batching and uploading the world-quad table.
#include "render/world_quad_batcher.hpp"

#include <algorithm>

#include "render/batch_upload.hpp"
#include "render/deletion_queue.hpp"
#include "render/gpu_buffer.hpp"
#include "render/vulkan_context.hpp"

namespace tvl {

namespace {

// Both windings of triangles 0-1-2 and 0-2-3, so a quad shows from either side whatever the cull mode.
std::vector<std::uint16_t> world_quad_indices() {
  std::vector<std::uint16_t> indices;
  indices.reserve(WorldQuadBatcher::max_quads * 12);
  for (std::uint32_t q = 0; q < WorldQuadBatcher::max_quads; ++q) {
    const auto v = static_cast<std::uint16_t>(4 * q);
    for (std::uint16_t i : {0, 1, 2, 2, 1, 0, 0, 2, 3, 3, 2, 0})
      indices.push_back(static_cast<std::uint16_t>(v + i));
  }
  return indices;
}

} // namespace

WorldQuadBatcher::WorldQuadBatcher(VulkanContext& context, DeletionQueues& deletion)
    : context_(&context), deletion_(&deletion) {
  vertices_.reserve(max_quads * 4);
  batches_.reserve(8);
  create_batch_buffers(context, half_bytes, world_quad_indices(), staging_, vertex_buffers_, index_buffer_,
                       index_staging_);
}

WorldQuadBatcher::~WorldQuadBatcher() {
  deletion_->shared.push_buffer(std::move(staging_));
  deletion_->shared.push_buffers(vertex_buffers_.data(), vertex_buffers_.size());
  deletion_->shared.push_buffer(std::move(index_buffer_));
  if (index_staging_) deletion_->shared.push_buffer(std::move(index_staging_));
}

void WorldQuadBatcher::build_batches(std::span<const WorldQuad> table, std::int64_t count) {
  toggle_ = 1 - toggle_;
  // A frame whose upload never ran leaves nothing behind for this one.
  batches_.clear();
  vertices_.clear();
  const auto n = static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, std::int64_t(table.size())));
  for (std::size_t i = 0; i < n; ++i) {
    const WorldQuad& q = table[i];
    if (q.hidden != 0 || q.state <= 0) continue;
    if (batches_.empty() || batches_.back().texture != q.texture ||
        batches_.back().draw_mode != q.draw_mode) {
      batches_.push_back(WorldQuadBatch{
          static_cast<std::uint32_t>(batches_.size()), 0,
          static_cast<std::uint32_t>(vertices_.size() * sizeof(WorldQuadVertex)), q.texture, q.draw_mode});
    }
    for (const auto& c : q.corners) vertices_.push_back(WorldQuadVertex{c[0], c[1], c[2], q.opacity});
    ++batches_.back().count;
  }
}

void WorldQuadBatcher::upload(vk::CommandBuffer command_buffer) {
  if (index_staging_) {
    // The first frame that uploads copies the static indices ahead of its draws; the staging
    // buffer goes with the batcher's other buffers.
    record_index_upload(command_buffer, *index_staging_, *index_buffer_);
    deletion_->shared.push_buffer(std::move(index_staging_));
  }
  if (batches_.empty()) return;
  record_vertex_upload(command_buffer, *staging_, *vertex_buffers_[toggle_], toggle_ * half_bytes,
                       vertices_.data(), vertices_.size() * sizeof(WorldQuadVertex));
  vertices_.clear();
}

} // namespace tvl
