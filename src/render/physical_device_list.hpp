// PhysicalDeviceList: enumerates, evaluates, logs and ranks the GPUs, and the queue-family and
// surface queries that the context and the swapchain repeat after selection.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vulkan/vulkan.hpp>

namespace tvl {

struct QueueFamilyIndices {
  uint32_t graphics_family = 0;
  uint32_t present_family = 0;
  uint32_t transfer_family = 0;
  bool has_graphics = false;
  bool has_present = false;
  bool has_transfer = false;
  // No family but the graphics family can transfer and it has a single queue.
  bool transfer_shares_graphics_queue = false;
};

struct SwapchainSupport {
  vk::SurfaceCapabilitiesKHR capabilities;
  std::vector<vk::SurfaceFormatKHR> formats;
  std::vector<vk::PresentModeKHR> present_modes;
};

struct OptionalDeviceFeatures {
  bool memory_budget = false;
  bool buffer_device_address = false;
  bool memory_priority = false;
  bool pageable_device_local_memory = false;
  bool dynamic_rendering = false;
  bool maintenance4 = false;
  bool maintenance5 = false;
};

struct PackedFormatSupport {
  bool b5g5r5a1 = false;
  bool r4g4b4a4 = false;
  bool b4g4r4a4 = false;
  bool b5g6r5 = false;
  bool r5g6b5 = false;
};

struct DeviceRequirements {
  bool queue_families = false;
  bool swapchain_support = false;
  bool sampler_anisotropy = false;
  bool scalar_block_layout = false;
  bool sampled_image_array_non_uniform_indexing = false;
  bool descriptor_binding_partially_bound = false;
  bool extended_dynamic_state = false;
  bool synchronization2 = false;
  std::vector<std::string> missing_extensions;

  bool all_met() const;
  // Everything but the two descriptor-indexing features is met and those two are both
  // missing: what the software driver offers.
  bool met_but_descriptor_indexing() const;
};

// Whether the two descriptor-indexing features are on for the chosen device. Without them every
// descriptor array slot must be written (nothing may be left partially bound).
struct DescriptorIndexingSupport {
  bool sampled_image_array_non_uniform_indexing = false;
  bool descriptor_binding_partially_bound = false;
};

struct PhysicalDeviceInfo {
  vk::PhysicalDevice device;
  vk::PhysicalDeviceProperties properties;
  DeviceRequirements requirements;
  OptionalDeviceFeatures optional_features;
  PackedFormatSupport packed_formats;
  // Pointers to the fixed extension-name strings, never copies.
  std::vector<const char*> optional_extensions;
  bool suitable = false;
  vk::Extent3D rgba8_max_extent;
  // Accepted through the software-driver opt-in without the two descriptor-indexing features.
  bool accepted_without_descriptor_indexing = false;

  // The descriptor-indexing features the device is used with.
  DescriptorIndexingSupport descriptor_indexing() const {
    return {requirements.sampled_image_array_non_uniform_indexing,
            requirements.descriptor_binding_partially_bound};
  }
};

// The optional device-extension names, in the order they are looked for.
inline constexpr const char* k_ext_memory_budget = "VK_EXT_memory_budget";
inline constexpr const char* k_ext_memory_priority = "VK_EXT_memory_priority";
inline constexpr const char* k_ext_pageable_device_local_memory = "VK_EXT_pageable_device_local_memory";
inline constexpr const char* k_ext_dynamic_rendering = "VK_KHR_dynamic_rendering";
inline constexpr const char* k_ext_maintenance4 = "VK_KHR_maintenance4";
inline constexpr const char* k_ext_maintenance5 = "VK_KHR_maintenance5";
// The required ones, in the order the device enables them.
inline constexpr const char* k_required_device_extensions[] = {
    "VK_KHR_swapchain", "VK_EXT_extended_dynamic_state", "VK_KHR_synchronization2"};

// The environment variable that lets a software driver without the two descriptor-indexing
// features be used (CI and machines without a GPU).
inline constexpr const char* k_allow_software_gpu_env = "TARNVALE_ALLOW_SOFTWARE_GPU";
bool software_gpu_allowed();

class PhysicalDeviceList {
public:
  // How devices are looked at; the real Vulkan queries unless a test replaces them.
  struct Probe {
    std::function<DeviceRequirements(PhysicalDeviceInfo& info, vk::SurfaceKHR surface)> evaluate;
    std::function<std::vector<vk::PresentModeKHR>(vk::PhysicalDevice, vk::SurfaceKHR)> present_modes;
  };

  explicit PhysicalDeviceList(vk::Instance instance);
  // A list over given devices with a given probe (tests; no instance).
  PhysicalDeviceList(std::vector<PhysicalDeviceInfo> devices, Probe probe);

  void enumerate();
  vk::PhysicalDevice select(vk::PhysicalDevice& out_device, std::vector<const char*>& out_optional_extensions,
                            OptionalDeviceFeatures& out_features, PackedFormatSupport& out_packed,
                            vk::PhysicalDeviceProperties& out_properties, vk::Extent3D& out_rgba8_max_extent,
                            vk::SurfaceKHR surface);

  const PhysicalDeviceInfo* chosen() const {
    return chosen_index < 0 ? nullptr : &devices[static_cast<size_t>(chosen_index)];
  }

  vk::Instance instance;
  std::vector<PhysicalDeviceInfo> devices;
  std::vector<vk::PresentModeKHR> present_modes;
  int32_t chosen_index = -1;
  // Read from TARNVALE_ALLOW_SOFTWARE_GPU when the list is built.
  bool allow_software_gpu = false;

private:
  void log_verdict(const PhysicalDeviceInfo& info) const;

  Probe probe;
};

// Fills the info's optional extensions, features, packed formats and RGBA8 extent.
DeviceRequirements evaluate_device(vk::PhysicalDevice device, vk::SurfaceKHR surface,
                                   std::vector<const char*>& out_optional_extensions,
                                   OptionalDeviceFeatures& out_features, PackedFormatSupport& out_packed,
                                   vk::Extent3D& out_rgba8_max_extent);

QueueFamilyIndices find_queue_families(vk::PhysicalDevice device, vk::SurfaceKHR surface);
// The family walk itself, over given family properties and a surface-support query.
QueueFamilyIndices find_queue_families(const std::vector<vk::QueueFamilyProperties>& families,
                                       const std::function<bool(uint32_t)>& supports_surface);

std::vector<std::string> check_device_extensions(vk::PhysicalDevice device,
                                                 std::vector<const char*>& optional_extensions,
                                                 OptionalDeviceFeatures& features);
// The name walk itself, over the names the device reports in its order.
std::vector<std::string> check_device_extension_names(const std::vector<std::string>& names,
                                                      std::vector<const char*>& optional_extensions,
                                                      OptionalDeviceFeatures& features);

SwapchainSupport query_swapchain_support(vk::PhysicalDevice device, vk::SurfaceKHR surface);
PackedFormatSupport query_packed_format_support(vk::PhysicalDevice device);
std::optional<vk::ImageFormatProperties2> query_image_format_properties(vk::PhysicalDevice device,
                                                                        vk::Format format);
bool is_image_format_supported(vk::PhysicalDevice device, vk::Format format);

std::string_view device_type_name(vk::PhysicalDeviceType type);
int device_type_rank(vk::PhysicalDeviceType type);
void log_missing_feature(std::string_view name);

} // namespace tvl
