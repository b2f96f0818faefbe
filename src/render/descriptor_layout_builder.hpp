// DescriptorLayoutBuilder and DescriptorSetLayout: up to four bindings built into a layout.
#pragma once

#include <cstdint>
#include <memory>

#include <boost/container/static_vector.hpp>
#include <vulkan/vulkan.hpp>

namespace tvl {

class VulkanContext;

inline constexpr size_t k_max_layout_bindings = 4;

struct DescriptorSetLayout {
  VulkanContext* context = nullptr;
  vk::DescriptorSetLayout handle;
  boost::container::static_vector<vk::DescriptorSetLayoutBinding, k_max_layout_bindings> bindings;
  // The count of the binding flagged variable-count; 0 when none is.
  uint32_t variable_descriptor_count = 0;
  // Whether each binding asked to be partially bound; on a device without the feature the flag
  // is not set and every slot of such a binding must be written (DescriptorWriter pads them).
  std::array<bool, k_max_layout_bindings> partially_bound_requested{};
};

class DescriptorLayoutBuilder {
public:
  // Raises std::invalid_argument for more than four bindings.
  DescriptorLayoutBuilder(VulkanContext& context, size_t binding_count);

  void set_binding(uint32_t index, vk::DescriptorType type, vk::ShaderStageFlags stages, uint32_t count);
  // Sets the partially-bound flag, replacing the binding's flags, when the device has the
  // feature; the request is remembered either way.
  void set_partially_bound(uint32_t index);
  std::unique_ptr<DescriptorSetLayout> build() const;

  VulkanContext* context = nullptr;
  boost::container::static_vector<vk::DescriptorSetLayoutBinding, k_max_layout_bindings> bindings;
  boost::container::static_vector<vk::DescriptorBindingFlags, k_max_layout_bindings> binding_flags;

private:
  std::array<bool, k_max_layout_bindings> partially_bound_requested{};
};

void destroy_descriptor_set_layout(vk::Device device, vk::DescriptorSetLayout layout);

} // namespace tvl
