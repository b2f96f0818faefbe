// Collecting descriptor writes and applying them to sets.
#include "render/descriptor_writer.hpp"

#include <stdexcept>

#include "render/descriptor_allocator.hpp"
#include "render/descriptor_layout_builder.hpp"
#include "render/vulkan_context.hpp"

namespace tvl {

// Gathers writes for one layout, then allocates a set and applies them, or applies them to a set
// that already exists. The layout supplies the descriptor types, so callers name only a binding
// and its data. The writes hold pointers to the callers' info structures, not copies, so these
// must stay alive until update_set() has run; the padded image lists are the exception and belong
// to the writer.
DescriptorWriter::DescriptorWriter(const DescriptorSetLayout& layout, DescriptorAllocator& allocator)
    : layout(&layout), allocator(&allocator) {}

vk::WriteDescriptorSet& DescriptorWriter::next_write(uint32_t binding) {
  if (write_count >= writes.size()) throw std::logic_error("A descriptor writer takes at most four writes");
  if (binding >= layout->bindings.size())
    throw std::logic_error("Descriptor write to a binding the layout does not have");
  // Counted only after both checks, so a rejected write leaves the writer unchanged.
  auto& write = writes[write_count++];
  // Clears whatever the slot held, so that only the info pointer set by the caller of this method
  // is non-null.
  write = vk::WriteDescriptorSet{};
  write.dstBinding = binding;
  write.dstArrayElement = 0;
  write.descriptorType = layout->bindings[binding].descriptorType;
  return write;
}

void DescriptorWriter::write_buffer(const vk::DescriptorBufferInfo& info) {
  auto& write = next_write(0);
  write.descriptorCount = 1;
  write.pBufferInfo = &info;
}

void DescriptorWriter::write_image(uint32_t binding, const vk::DescriptorImageInfo& info) {
  auto& write = next_write(binding);
  write.descriptorCount = 1;
  write.pImageInfo = &info;
}

void DescriptorWriter::write_images(uint32_t binding, const vk::DescriptorImageInfo* infos, uint32_t count,
                                    const vk::DescriptorImageInfo* filler) {
  auto& write = next_write(binding);
  write.descriptorCount = count;
  write.pImageInfo = infos;
  const uint32_t slots = layout->bindings[binding].descriptorCount;
  // True only when the layout asked for partial binding and the device lacks it; otherwise the
  // images are written as given.
  const bool must_fill = layout->partially_bound_requested[binding] &&
                         !layout->context->descriptor_indexing.descriptor_binding_partially_bound;
  if (!must_fill || count >= slots) return;
  if (filler == nullptr)
    throw std::logic_error("This device cannot leave descriptor slots unbound: a filler image is needed");
  auto& list = padded[binding];
  list.assign(infos, infos + count);
  // Fills the rest with the filler: 3 images for 16 slots give 3 real entries and 13 fillers. The
  // list is a member because the write points into it until update_set(); padding the same binding
  // again overwrites it.
  list.resize(slots, *filler);
  write.descriptorCount = slots;
  write.pImageInfo = list.data();
}

void DescriptorWriter::write_binding1_images(const vk::DescriptorImageInfo* infos, uint32_t count,
                                             const vk::DescriptorImageInfo* filler) {
  write_images(1, infos, count, filler);
}

void DescriptorWriter::write_binding3_images(const vk::DescriptorImageInfo* infos, uint32_t count,
                                             const vk::DescriptorImageInfo* filler) {
  // Needs a layout with four bindings; with fewer, next_write() throws.
  write_images(3, infos, count, filler);
}

void DescriptorWriter::allocate_and_update(vk::DescriptorSet& out_set) {
  // Passing the bindings lets the allocator count descriptors by type, not only sets.
  allocator->allocate(layout->handle, layout->variable_descriptor_count, out_set,
                      {layout->bindings.data(), layout->bindings.size()});
  update_set(out_set);
}

void DescriptorWriter::update_set(vk::DescriptorSet set) {
  // The target set is filled in only now, and the writes are kept, so the same ones can be applied
  // to several sets in turn.
  for (uint64_t i = 0; i < write_count; ++i) writes[i].dstSet = set;
  layout->context->device.updateDescriptorSets(static_cast<uint32_t>(write_count), writes.data(), 0, nullptr);
}

} // namespace tvl
