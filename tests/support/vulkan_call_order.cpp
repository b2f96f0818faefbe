// Recording stand-ins for four Vulkan calls, forwarding to the driver's.
#include "support/vulkan_call_order.hpp"

#include <vulkan/vulkan.hpp>

#include <stdexcept>
#include <utility>

namespace tvl::test {

namespace {

// Swaps four entries of the default dispatcher for functions that append a name to the live
// recorder's list and then forward to the saved driver pointers with unchanged arguments and
// result. The constructor claims the single recorder slot, start() swaps the entries and stop()
// swaps them back. Free functions cannot carry an object, so the recorder and the saved pointers
// are shared here without a lock.
VulkanCallOrder* recorder = nullptr;
PFN_vkCreateGraphicsPipelines real_create_pipelines = nullptr;
PFN_vkCreateImageView real_create_view = nullptr;
PFN_vkCreateSampler real_create_sampler = nullptr;
PFN_vkQueueSubmit2 real_submit = nullptr;

void note(const char* what) {
  if (recorder != nullptr) recorder->calls.emplace_back(what);
}

VKAPI_ATTR VkResult VKAPI_CALL create_pipelines(VkDevice device, VkPipelineCache cache, uint32_t count,
                                                const VkGraphicsPipelineCreateInfo* infos,
                                                const VkAllocationCallbacks* allocator, VkPipeline* out) {
  note("pipeline");
  return real_create_pipelines(device, cache, count, infos, allocator, out);
}

VKAPI_ATTR VkResult VKAPI_CALL create_view(VkDevice device, const VkImageViewCreateInfo* info,
                                           const VkAllocationCallbacks* allocator, VkImageView* out) {
  note("view");
  return real_create_view(device, info, allocator, out);
}

VKAPI_ATTR VkResult VKAPI_CALL create_sampler(VkDevice device, const VkSamplerCreateInfo* info,
                                              const VkAllocationCallbacks* allocator, VkSampler* out) {
  note("sampler");
  return real_create_sampler(device, info, allocator, out);
}

VKAPI_ATTR VkResult VKAPI_CALL submit(VkQueue queue, uint32_t count, const VkSubmitInfo2* infos,
                                      VkFence fence) {
  note("submit");
  return real_submit(queue, count, infos, fence);
}

} // namespace

VulkanCallOrder::VulkanCallOrder() {
  // Throwing before the slot is taken leaves the earlier recorder in place, since no destructor
  // runs for this object.
  if (recorder != nullptr) throw std::logic_error("One Vulkan call recorder at a time");
  recorder = this;
}

VulkanCallOrder::~VulkanCallOrder() {
  stop();
  recorder = nullptr;
}

void VulkanCallOrder::start() {
  // A saved submit pointer marks the calls as installed. A second swap would save the recording
  // functions as the real ones, and each would then call itself without end.
  if (real_submit != nullptr) return;
  auto& d = VULKAN_HPP_DEFAULT_DISPATCHER;
  real_create_pipelines = std::exchange(d.vkCreateGraphicsPipelines, create_pipelines);
  real_create_view = std::exchange(d.vkCreateImageView, create_view);
  real_create_sampler = std::exchange(d.vkCreateSampler, create_sampler);
  real_submit = std::exchange(d.vkQueueSubmit2, submit);
}

void VulkanCallOrder::stop() {
  // Makes a second stop harmless, such as the destructor's after an explicit one, and keeps null
  // pointers out of the dispatcher if start() never ran.
  if (real_submit == nullptr) return;
  auto& d = VULKAN_HPP_DEFAULT_DISPATCHER;
  d.vkCreateGraphicsPipelines = std::exchange(real_create_pipelines, nullptr);
  d.vkCreateImageView = std::exchange(real_create_view, nullptr);
  d.vkCreateSampler = std::exchange(real_create_sampler, nullptr);
  d.vkQueueSubmit2 = std::exchange(real_submit, nullptr);
}

} // namespace tvl::test
