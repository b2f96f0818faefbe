// Per-frame scene uniform buffers and the scene set layout.
#include "render/scene_buffers.hpp"

#include "render/vulkan_context.hpp"

namespace tvl {

// Keeps one scene uniform block per frame in flight, plus the layout of the descriptor set that
// exposes it to the graphics stages. write_sets points set i at buffer i; after that a frame only
// needs write, since the sets refer to the buffers and not to their contents. The low bit of the
// frame index picks the buffer, so a frame has to bind the set of the same parity.
vk::DescriptorSetLayoutBinding scene_set_binding() {
  vk::DescriptorSetLayoutBinding binding;
  binding.binding = 0;
  binding.descriptorType = vk::DescriptorType::eUniformBuffer;
  binding.descriptorCount = 1;
  binding.stageFlags = vk::ShaderStageFlagBits::eAllGraphics;
  return binding;
}

vk::DescriptorSetLayout create_scene_set_layout(vk::Device device) {
  const vk::DescriptorSetLayoutBinding binding = scene_set_binding();
  vk::DescriptorSetLayoutCreateInfo info;
  info.setBindings(binding);
  return device.createDescriptorSetLayout(info);
}

SceneBuffers::SceneBuffers(VulkanContext& context) : context(&context) {
  for (auto& buffer : buffers) {
    buffer = std::make_unique<GpuBuffer>(
        // A transfer source as well, so a frame's block can be read back to check it.
        context, sizeof(SceneUniforms), 1,
        vk::BufferUsageFlagBits::eUniformBuffer | vk::BufferUsageFlagBits::eTransferSrc,
        vk::MemoryPropertyFlagBits::eHostVisible, context.uniform_buffer_alignment,
        k_allocation_mapped | k_allocation_host_access_sequential_write);
  }
  layout = create_scene_set_layout(context.device);
}

// The layout is a raw handle and is destroyed by hand, so the context must still be alive here.
SceneBuffers::~SceneBuffers() { context->device.destroyDescriptorSetLayout(layout); }

// The earlier frame that used this buffer must have finished on the GPU, or it could read a
// half-changed block.
void SceneBuffers::write(std::uint32_t frame_index, const SceneUniforms& block) {
  // The mask accepts a running counter as well as a slot number: frames 4 and 5 use buffers 0 and
  // 1.
  GpuBuffer& buffer = *buffers[frame_index & 1];
  buffer.write_element(&block, 0, sizeof(block));
  buffer.flush(0, sizeof(block));
}

vk::DescriptorBufferInfo SceneBuffers::buffer_info(std::uint32_t frame_index) const {
  return vk::DescriptorBufferInfo{buffers[frame_index & 1]->buffer, 0, VK_WHOLE_SIZE};
}

void SceneBuffers::write_sets(const std::array<vk::DescriptorSet, 2>& sets) const {
  // The writes hold pointers into this array, so it has to stay in place until
  // updateDescriptorSets returns.
  std::array<vk::DescriptorBufferInfo, 2> infos{buffer_info(0), buffer_info(1)};
  std::array<vk::WriteDescriptorSet, 2> writes;
  for (std::size_t i = 0; i < 2; ++i) {
    writes[i].dstSet = sets[i];
    writes[i].dstBinding = 0;
    writes[i].descriptorType = vk::DescriptorType::eUniformBuffer;
    writes[i].setBufferInfo(infos[i]);
  }
  context->device.updateDescriptorSets(writes, {});
}

} // namespace tvl
