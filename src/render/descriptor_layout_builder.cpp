// Building descriptor-set layouts with per-binding flags.
#include "render/descriptor_layout_builder.hpp"

#include <stdexcept>

#include "render/vulkan_context.hpp"

namespace tvl {

// Collects bindings and their flags in two parallel lists of equal length, then creates the Vulkan
// layout from them. The count is fixed at construction, and the entries are filled in by index
// before building. The result keeps a copy of the bindings and of the partial-binding requests,
// because the allocator and the writer need them later.
DescriptorLayoutBuilder::DescriptorLayoutBuilder(VulkanContext& context, size_t binding_count)
    : context(&context) {
  if (binding_count > k_max_layout_bindings)
    throw std::invalid_argument("A descriptor set layout has at most four bindings");
  bindings.resize(binding_count);
  binding_flags.resize(binding_count);
}

void DescriptorLayoutBuilder::set_binding(uint32_t index, vk::DescriptorType type,
                                          vk::ShaderStageFlags stages, uint32_t count) {
  auto& binding = bindings.at(index);
  // The binding number equals the index; DescriptorWriter relies on this when it looks a binding
  // up by number.
  binding.binding = index;
  binding.descriptorType = type;
  binding.descriptorCount = count;
  binding.stageFlags = stages;
  binding.pImmutableSamplers = nullptr;
}

void DescriptorLayoutBuilder::set_partially_bound(uint32_t index) {
  partially_bound_requested.at(index) = true;
  binding_flags.at(index) = context->descriptor_indexing.descriptor_binding_partially_bound
                                ? vk::DescriptorBindingFlags(vk::DescriptorBindingFlagBits::ePartiallyBound)
                                : vk::DescriptorBindingFlags();
}

std::unique_ptr<DescriptorSetLayout> DescriptorLayoutBuilder::build() const {
  auto layout = std::make_unique<DescriptorSetLayout>();
  layout->context = context;
  layout->bindings = bindings;
  layout->partially_bound_requested = partially_bound_requested;
  // No method here sets the variable-count flag; it comes from the public binding_flags. Set it
  // after set_partially_bound(), which replaces the flags of its binding.
  for (size_t i = 0; i < bindings.size(); ++i)
    if (binding_flags[i] & vk::DescriptorBindingFlagBits::eVariableDescriptorCount)
      layout->variable_descriptor_count = bindings[i].descriptorCount;

  vk::DescriptorSetLayoutBindingFlagsCreateInfo flags_info;
  // Vulkan wants one flag entry per binding, which holds because the constructor sizes both lists
  // alike.
  flags_info.bindingCount = static_cast<uint32_t>(binding_flags.size());
  flags_info.pBindingFlags = binding_flags.data();
  vk::DescriptorSetLayoutCreateInfo info;
  info.pNext = &flags_info;
  info.bindingCount = static_cast<uint32_t>(bindings.size());
  info.pBindings = bindings.data();
  layout->handle = context->device.createDescriptorSetLayout(info);
  return layout;
}

// DescriptorSetLayout has no destructor of its own, so its handle lives until it is passed here.
void destroy_descriptor_set_layout(vk::Device device, vk::DescriptorSetLayout layout) {
  device.destroyDescriptorSetLayout(layout);
}

} // namespace tvl
