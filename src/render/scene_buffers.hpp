// The scene block's GPU side: one uniform buffer per frame in flight and the set-0 layout that
// every pipeline layout lists first.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include <vulkan/vulkan.hpp>

#include "render/gpu_buffer.hpp"
#include "render/scene_uniforms.hpp"

namespace tvl {

class VulkanContext;

class SceneBuffers {
public:
  explicit SceneBuffers(VulkanContext& context);
  ~SceneBuffers();
  SceneBuffers(const SceneBuffers&) = delete;
  SceneBuffers& operator=(const SceneBuffers&) = delete;

  // Rewrites frame frame_index's block and flushes it; only after that frame's fence was waited for.
  void write(std::uint32_t frame_index, const SceneUniforms& block);
  // The descriptor that covers the whole of frame frame_index's buffer.
  vk::DescriptorBufferInfo buffer_info(std::uint32_t frame_index) const;
  // Points each frame's set (allocated by the caller with `layout`) at that frame's buffer.
  void write_sets(const std::array<vk::DescriptorSet, 2>& sets) const;

  VulkanContext* context = nullptr;
  // Single binding 0: uniform buffer, count 1, all graphics stages.
  vk::DescriptorSetLayout layout;
  std::array<std::unique_ptr<GpuBuffer>, 2> buffers;
};

// The layout's one binding, for allocators that count what a set takes from its pool.
vk::DescriptorSetLayoutBinding scene_set_binding();
vk::DescriptorSetLayout create_scene_set_layout(vk::Device device);

} // namespace tvl
