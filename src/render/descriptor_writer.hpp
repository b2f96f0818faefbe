// DescriptorWriter: up to four descriptor writes against a layout, applied to a new or an
// existing set in one update.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <vulkan/vulkan.hpp>

namespace tvl {

class DescriptorAllocator;
struct DescriptorSetLayout;

class DescriptorWriter {
public:
  DescriptorWriter(const DescriptorSetLayout& layout, DescriptorAllocator& allocator);

  // The info records must stay valid until the set is updated.
  void write_buffer(const vk::DescriptorBufferInfo& info);
  void write_image(uint32_t binding, const vk::DescriptorImageInfo& info);
  // count descriptors into binding 1 / 3 from element 0. When the binding asked to be partially
  // bound but the device cannot leave slots unbound, the remaining slots are written with
  // filler (a default image and sampler), which must then be given.
  void write_binding1_images(const vk::DescriptorImageInfo* infos, uint32_t count,
                             const vk::DescriptorImageInfo* filler = nullptr);
  void write_binding3_images(const vk::DescriptorImageInfo* infos, uint32_t count,
                             const vk::DescriptorImageInfo* filler = nullptr);
  void allocate_and_update(vk::DescriptorSet& out_set);
  void update_set(vk::DescriptorSet set);

  const DescriptorSetLayout* layout = nullptr;
  DescriptorAllocator* allocator = nullptr;
  std::array<vk::WriteDescriptorSet, 4> writes{};
  uint64_t write_count = 0;

private:
  void write_images(uint32_t binding, const vk::DescriptorImageInfo* infos, uint32_t count,
                    const vk::DescriptorImageInfo* filler);
  vk::WriteDescriptorSet& next_write(uint32_t binding);

  // Padded copies of image arrays, only on devices without partially bound descriptors.
  std::array<std::vector<vk::DescriptorImageInfo>, 4> padded;
};

} // namespace tvl
