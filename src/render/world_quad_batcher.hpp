// WorldQuadBatcher: the visible entries of a world-quad table as batches of vertices,
// uploaded to one half of a double-buffered vertex buffer each frame.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "assets/asset_handle.hpp"
#include "render/world_quad.hpp"
#include "render/world_quad_vertex.hpp"

namespace tvl {

class VulkanContext;
class DeletionQueues;
class GpuBuffer;

struct WorldQuadBatch {
  std::uint32_t index = 0;
  std::uint32_t count = 0;
  // Of the batch's first vertex, within the frame's half.
  std::uint32_t vertex_offset = 0;
  AssetHandle texture = 0;
  std::int32_t draw_mode = 0;
};

class WorldQuadBatcher {
public:
  static constexpr std::uint32_t max_quads = 128;
  static constexpr vk::DeviceSize half_bytes = max_quads * 4 * sizeof(WorldQuadVertex);

  WorldQuadBatcher(VulkanContext& context, DeletionQueues& deletion);
  ~WorldQuadBatcher();
  WorldQuadBatcher(const WorldQuadBatcher&) = delete;
  WorldQuadBatcher& operator=(const WorldQuadBatcher&) = delete;

  // Scans the first count entries of the table (at most all of them).
  void build_batches(std::span<const WorldQuad> table, std::int64_t count);
  void upload(vk::CommandBuffer command_buffer);
  void clear_batches() { batches_.clear(); }

  const std::vector<WorldQuadBatch>& batches() const { return batches_; }
  // This frame's vertex buffer: each frame in flight has its own.
  const GpuBuffer& vertex_buffer() const { return *vertex_buffers_[toggle_]; }
  const GpuBuffer& index_buffer() const { return *index_buffer_; }
  std::uint32_t toggle() const { return toggle_; }

private:
  VulkanContext* context_;
  DeletionQueues* deletion_;
  std::uint32_t toggle_ = 0;
  std::vector<WorldQuadVertex> vertices_;
  std::vector<WorldQuadBatch> batches_;
  std::unique_ptr<GpuBuffer> staging_;
  std::array<std::unique_ptr<GpuBuffer>, 2> vertex_buffers_;
  std::unique_ptr<GpuBuffer> index_buffer_;
  // The static indices until the first upload copies them; main thread.
  std::unique_ptr<GpuBuffer> index_staging_;
};

} // namespace tvl
