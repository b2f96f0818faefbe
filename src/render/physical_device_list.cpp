// GPU enumeration, requirement checks, ranking and the queue-family and surface queries.
#include "render/physical_device_list.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/user_folders.hpp"

namespace tvl {

namespace {

// Picks the GPU to render on and answers the queries that the choice rests on. Building a list
// from an instance enumerates the devices; select then runs the probe on each, by default
// evaluate_device, which gathers queue families, extensions, surface support, feature bits and
// image formats into the device's info. Devices that fall short are logged, the suitable ones are
// ranked by type, and the winner's data is copied to the caller's outputs. The free functions keep
// no state, while the list remembers its first choice and that device's present modes.
bool vk_true(vk::Bool32 value) { return value == VK_TRUE; }

} // namespace

// The value must be exactly "1": an unset variable, an empty one, "true" or "01" all leave the
// opt-in off.
bool software_gpu_allowed() {
  const char* value = std::getenv(k_allow_software_gpu_env);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

bool DeviceRequirements::all_met() const {
  return queue_families && swapchain_support && sampler_anisotropy && scalar_block_layout &&
         sampled_image_array_non_uniform_indexing && descriptor_binding_partially_bound &&
         extended_dynamic_state && synchronization2 && missing_extensions.empty();
}

// A device that lacks just one of the two indexing features passes neither this test nor all_met,
// so the opt-in does not admit it. A requirement added to all_met has to be added here as well.
bool DeviceRequirements::met_but_descriptor_indexing() const {
  return queue_families && swapchain_support && sampler_anisotropy && scalar_block_layout &&
         !sampled_image_array_non_uniform_indexing && !descriptor_binding_partially_bound &&
         extended_dynamic_state && synchronization2 && missing_extensions.empty();
}

// The cast to int lets the default case name values outside the five core device types.
std::string_view device_type_name(vk::PhysicalDeviceType type) {
  switch (static_cast<int>(type)) {
    case 0: return "Other";
    case 1: return "IntegratedGpu";
    case 2: return "DiscreteGpu";
    case 3: return "VirtualGpu";
    case 4: return "Cpu";
    default: return "Unknown";
  }
}

// A lower rank is preferred: discrete, integrated, virtual, CPU, other, then unknown types. The
// case labels are the Vulkan enum values, not the ranks, so discrete is value 2 with rank 0.
int device_type_rank(vk::PhysicalDeviceType type) {
  switch (static_cast<int>(type)) {
    case 2: return 0;
    case 1: return 1;
    case 3: return 2;
    case 4: return 3;
    case 0: return 4;
    default: return 5;
  }
}

void log_missing_feature(std::string_view name) {
  spdlog::info("-- Missing support for feature \"{}\".", name);
}

PhysicalDeviceList::PhysicalDeviceList(vk::Instance instance)
    : instance(instance), allow_software_gpu(software_gpu_allowed()) {
  // The info's own fields are passed as the outputs, so evaluating a device fills its entry in the
  // list and only the requirements come back as the result.
  probe.evaluate = [](PhysicalDeviceInfo& info, vk::SurfaceKHR surface) {
    return evaluate_device(info.device, surface, info.optional_extensions, info.optional_features,
                           info.packed_formats, info.rgba8_max_extent);
  };
  probe.present_modes = [](vk::PhysicalDevice device, vk::SurfaceKHR surface) {
    return device.getSurfacePresentModesKHR(surface);
  };
  enumerate();
}

// The instance stays null here, so the devices are taken as given and enumerate is not called.
PhysicalDeviceList::PhysicalDeviceList(std::vector<PhysicalDeviceInfo> devices, Probe probe)
    : devices(std::move(devices)), allow_software_gpu(software_gpu_allowed()), probe(std::move(probe)) {}

void PhysicalDeviceList::enumerate() {
  const auto handles = instance.enumeratePhysicalDevices();
  devices.clear();
  devices.reserve(handles.size());
  for (const auto handle : handles) {
    // Only the handle and properties are filled here; requirements, formats and suitability keep
    // their defaults until select runs the probe.
    PhysicalDeviceInfo info;
    info.device = handle;
    info.properties = handle.getProperties();
    devices.push_back(std::move(info));
  }
}

// Reports every failed requirement rather than stopping at the first. It reads info.requirements,
// so the probe must have run, and it tests the same conditions as all_met; a new requirement needs
// a line here or a device could be turned down with no reason logged.
void PhysicalDeviceList::log_verdict(const PhysicalDeviceInfo& info) const {
  const DeviceRequirements& r = info.requirements;
  spdlog::info("Device \"{}\" does not meet the necessary requirements:", info.properties.deviceName.data());
  if (!r.queue_families)
    spdlog::info("-- Missing support for a minimum of one graphics queue and one transfer queue.");
  if (!r.swapchain_support)
    spdlog::info("-- Inadequate support for requested surface formats or present modes.");
  if (!r.missing_extensions.empty()) {
    spdlog::info("-- Missing support for the following extensions:");
    for (const auto& name : r.missing_extensions) spdlog::info("  -- {}", name);
  }
  if (!r.sampler_anisotropy) log_missing_feature("samplerAnisotropy");
  if (!r.scalar_block_layout) log_missing_feature("scalarBlockLayout");
  if (!r.sampled_image_array_non_uniform_indexing)
    log_missing_feature("shaderSampledImageArrayNonUniformIndexing");
  if (!r.descriptor_binding_partially_bound) log_missing_feature("descriptorBindingPartiallyBound");
  if (!r.extended_dynamic_state) log_missing_feature("extendedDynamicState");
  if (!r.synchronization2) log_missing_feature("synchronization2");
}

vk::PhysicalDevice PhysicalDeviceList::select(vk::PhysicalDevice& out_device,
                                              std::vector<const char*>& out_optional_extensions,
                                              OptionalDeviceFeatures& out_features,
                                              PackedFormatSupport& out_packed,
                                              vk::PhysicalDeviceProperties& out_properties,
                                              vk::Extent3D& out_rgba8_max_extent, vk::SurfaceKHR surface) {
  spdlog::info("Vulkan-supported devices detected: {:d}", devices.size());
  for (size_t i = 0; i < devices.size(); ++i) {
    const auto& p = devices[i].properties;
    // The API version is unpacked from its bit fields: major from bit 22, minor from bit 12, patch
    // in the low 12 bits. For example 4206842 gives 1, 3 and 250, printed as 1.3.250. The driver
    // version is printed raw in hex because its packing is up to each vendor.
    spdlog::info("  Device #{:d}: {} ({}, Vulkan API Version: {}.{}.{}, Vendor Driver Version: 0x{:08X})",
                 i + 1, p.deviceName.data(), device_type_name(p.deviceType), (p.apiVersion >> 22) & 0x7F,
                 (p.apiVersion >> 12) & 0x3FF, p.apiVersion & 0xFFF, p.driverVersion);
  }

  // Taken by reference because the probe and the flags below write into the list's own entries,
  // which the ranking and the final copy read.
  for (auto& info : devices) {
    info.requirements = probe.evaluate(info, surface);
    if (info.requirements.all_met()) {
      info.suitable = true;
      continue;
    }
    // The verdict is logged before the opt-in is looked at, so a software device that is accepted
    // below still has its missing features in the log.
    log_verdict(info);
    // The software driver lacks exactly these two features; it is only used when asked for.
    if (allow_software_gpu && info.requirements.met_but_descriptor_indexing()) {
      info.suitable = true;
      info.accepted_without_descriptor_indexing = true;
      spdlog::warn("Device \"{}\" accepted without shaderSampledImageArrayNonUniformIndexing and "
                   "descriptorBindingPartiallyBound because {}=1 is set",
                   info.properties.deviceName.data(), k_allow_software_gpu_env);
    }
  }

  // Indices are sorted instead of the devices themselves, so the list keeps its enumeration order
  // and chosen_index can point into it.
  std::vector<size_t> suitable;
  for (size_t i = 0; i < devices.size(); ++i)
    if (devices[i].suitable) suitable.push_back(i);
  // The sort is stable, so devices of equal rank stay in the order the driver reported them. With
  // an integrated GPU at 0 and discrete ones at 1 and 2, the ranks are 1, 0, 0 and the order
  // becomes 1, 2, 0, which picks device 1.
  std::stable_sort(suitable.begin(), suitable.end(), [this](size_t a, size_t b) {
    return device_type_rank(devices[a].properties.deviceType) <
           device_type_rank(devices[b].properties.deviceType);
  });
  // This comes before front() is read, which needs a non-empty vector, and before any output is
  // written, so the caller's variables are unchanged when it throws.
  if (suitable.empty()) {
    throw std::runtime_error(fmt::format(
        "Failed to find a suitable GPU. Please review the log files for details. They may be found in:\n\n{}",
        user_log_folder().string()));
  }

  const size_t index = suitable.front();
  const PhysicalDeviceInfo& chosen_info = devices[index];
  out_optional_extensions = chosen_info.optional_extensions;
  out_features = chosen_info.optional_features;
  out_packed = chosen_info.packed_formats;
  out_properties = chosen_info.properties;
  out_rgba8_max_extent = chosen_info.rgba8_max_extent;
  spdlog::info("Suitable Vulkan device found that meets the requirements: {}",
               chosen_info.properties.deviceName.data());

  // Only the first selection records its index and present modes. A later call still returns its
  // own pick through the outputs but leaves these two as they were.
  if (chosen_index == -1) {
    chosen_index = static_cast<int32_t>(index);
    present_modes = probe.present_modes(chosen_info.device, surface);
  }
  out_device = chosen_info.device;
  return chosen_info.device;
}

// Looks for graphics and present support first, then for a transfer family apart from the graphics
// one. With family 0 offering graphics and present and family 1 offering transfer, the result is
// 0, 0 and 1. The index fields default to 0, so an index means something only when its has_ flag
// is set.
QueueFamilyIndices find_queue_families(const std::vector<vk::QueueFamilyProperties>& families,
                                       const std::function<bool(uint32_t)>& supports_surface) {
  QueueFamilyIndices indices;
  // The early return keeps the families[...] lookup at the end in range, as graphics_family is 0
  // when nothing was found.
  if (families.empty()) {
    indices.transfer_shares_graphics_queue = true;
    return indices;
  }
  for (uint32_t i = 0; i < families.size(); ++i) {
    const auto& family = families[i];
    if (family.queueCount != 0 && (family.queueFlags & vk::QueueFlagBits::eGraphics)) {
      indices.graphics_family = i;
      indices.has_graphics = true;
    }
    const bool present = supports_surface(i);
    if (family.queueCount != 0 && present) {
      indices.present_family = i;
      indices.has_present = true;
    }
    // Until both kinds are found, a later match replaces an earlier one. If family 0 has graphics
    // only and family 1 has graphics and present, both indices end as 1, which favours a single
    // family for the two.
    if (indices.has_graphics && indices.has_present) break;
  }
  for (uint32_t j = 0; j < families.size(); ++j) {
    const auto& family = families[j];
    if (family.queueCount != 0 && (family.queueFlags & vk::QueueFlagBits::eTransfer) &&
        j != indices.graphics_family) {
      indices.transfer_family = j;
      indices.has_transfer = true;
      return indices;
    }
  }
  // No separate transfer family exists, so the graphics family does both jobs. Its transfer bit is
  // not tested, because Vulkan lets graphics queues do transfers even when the family does not
  // report that bit.
  indices.transfer_family = indices.graphics_family;
  indices.has_transfer = indices.has_graphics;
  // With two or more queues the transfer work can have a queue of its own in the same family; with
  // one it has to share.
  indices.transfer_shares_graphics_queue = families[indices.graphics_family].queueCount < 2;
  return indices;
}

QueueFamilyIndices find_queue_families(vk::PhysicalDevice device, vk::SurfaceKHR surface) {
  const auto families = device.getQueueFamilyProperties();
  return find_queue_families(families, [&](uint32_t index) {
    VkBool32 supported = VK_FALSE;
    // The result is checked apart from the flag, so a failed query raises an error instead of
    // passing for a family that cannot present.
    vk::resultCheck(
        static_cast<vk::Result>(VULKAN_HPP_DEFAULT_DISPATCHER.vkGetPhysicalDeviceSurfaceSupportKHR(
            static_cast<VkPhysicalDevice>(device), index, static_cast<VkSurfaceKHR>(surface), &supported)),
        "Failed to get surface support");
    return supported == VK_TRUE;
  });
}

// Returns the required names the device did not report, in sorted order because they come from a
// set; an empty result means none is missing. Optional finds are appended to optional_extensions,
// which is not cleared first.
std::vector<std::string> check_device_extension_names(const std::vector<std::string>& names,
                                                      std::vector<const char*>& optional_extensions,
                                                      OptionalDeviceFeatures& features) {
  std::set<std::string> required(std::begin(k_required_device_extensions),
                                 std::end(k_required_device_extensions));
  const auto begins_with = [](const std::string& name, const char* prefix) {
    return name.compare(0, std::strlen(prefix), prefix) == 0;
  };
  for (const auto& name : names) {
    // A required name is struck off and needs no further test, so what is left in the set after
    // the loop is what is missing.
    if (required.erase(name) != 0) continue;
    if (begins_with(name, k_ext_memory_budget)) {
      // The constant is stored rather than name.c_str(), since the list holds bare pointers and
      // the reported strings may be gone before it is used.
      optional_extensions.push_back(k_ext_memory_budget);
      features.memory_budget = true;
    } else if (begins_with(name, k_ext_memory_priority)) {
      optional_extensions.push_back(k_ext_memory_priority);
      features.memory_priority = true;
    } else if (begins_with(name, k_ext_pageable_device_local_memory)) {
      optional_extensions.push_back(k_ext_pageable_device_local_memory);
      features.pageable_device_local_memory = true;
    } else if (begins_with(name, k_ext_dynamic_rendering)) {
      // Only noted for now: this extension is enabled together with maintenance5 or not at all,
      // and the names can come in either order, so the decision waits until the loop ends.
      features.dynamic_rendering = true;
    } else if (begins_with(name, k_ext_maintenance4)) {
      optional_extensions.push_back(k_ext_maintenance4);
      features.maintenance4 = true;
    } else if (begins_with(name, k_ext_maintenance5)) {
      features.maintenance5 = true;
    }
  }
  if (features.dynamic_rendering && features.maintenance5) {
    optional_extensions.push_back(k_ext_dynamic_rendering);
    optional_extensions.push_back(k_ext_maintenance5);
  } else {
    // One without the other counts as neither. A device that reports only dynamic rendering has
    // its flag cleared here and gets no entry in the extension list.
    features.dynamic_rendering = false;
    features.maintenance5 = false;
  }
  return {required.begin(), required.end()};
}

std::vector<std::string> check_device_extensions(vk::PhysicalDevice device,
                                                 std::vector<const char*>& optional_extensions,
                                                 OptionalDeviceFeatures& features) {
  std::vector<std::string> names;
  // The length is bounded by the size of the fixed name array, so reading stops there even if no
  // terminator is found.
  for (const auto& ext : device.enumerateDeviceExtensionProperties())
    names.emplace_back(ext.extensionName.data(),
                       strnlen(ext.extensionName.data(), VK_MAX_EXTENSION_NAME_SIZE));
  return check_device_extension_names(names, optional_extensions, features);
}

SwapchainSupport query_swapchain_support(vk::PhysicalDevice device, vk::SurfaceKHR surface) {
  SwapchainSupport support;
  support.capabilities = device.getSurfaceCapabilitiesKHR(surface);
  support.formats = device.getSurfaceFormatsKHR(surface);
  support.present_modes = device.getSurfacePresentModesKHR(surface);
  return support;
}

// Asks about one use only: a 2D, optimally tiled image that is sampled and copied to and from. The
// limits returned, such as the largest extent, hold for that combination and not for other usages
// or tilings.
std::optional<vk::ImageFormatProperties2> query_image_format_properties(vk::PhysicalDevice device,
                                                                        vk::Format format) {
  vk::PhysicalDeviceImageFormatInfo2 info;
  info.format = format;
  info.type = vk::ImageType::e2D;
  info.tiling = vk::ImageTiling::eOptimal;
  info.usage = vk::ImageUsageFlagBits::eTransferSrc | vk::ImageUsageFlagBits::eTransferDst |
               vk::ImageUsageFlagBits::eSampled;
  vk::ImageFormatProperties2 properties;
  // The C entry point is called directly so that an unsupported format comes back as a result
  // code, an expected answer here, rather than an exception. The casts rely on the vk:: structs
  // having the same layout as their C counterparts.
  const auto result =
      static_cast<vk::Result>(VULKAN_HPP_DEFAULT_DISPATCHER.vkGetPhysicalDeviceImageFormatProperties2(
          static_cast<VkPhysicalDevice>(device),
          reinterpret_cast<const VkPhysicalDeviceImageFormatInfo2*>(&info),
          reinterpret_cast<VkImageFormatProperties2*>(&properties)));
  // Any failure counts as unsupported, not just the format-not-supported code.
  if (result != vk::Result::eSuccess) return std::nullopt;
  return properties;
}

bool is_image_format_supported(vk::PhysicalDevice device, vk::Format format) {
  return query_image_format_properties(device, format).has_value();
}

PackedFormatSupport query_packed_format_support(vk::PhysicalDevice device) {
  PackedFormatSupport support;
  support.b5g5r5a1 = is_image_format_supported(device, vk::Format::eB5G5R5A1UnormPack16);
  support.r4g4b4a4 = is_image_format_supported(device, vk::Format::eR4G4B4A4UnormPack16);
  support.b4g4r4a4 = is_image_format_supported(device, vk::Format::eB4G4R4A4UnormPack16);
  support.b5g6r5 = is_image_format_supported(device, vk::Format::eB5G6R5UnormPack16);
  support.r5g6b5 = is_image_format_supported(device, vk::Format::eR5G6B5UnormPack16);
  return support;
}

DeviceRequirements evaluate_device(vk::PhysicalDevice device, vk::SurfaceKHR surface,
                                   std::vector<const char*>& out_optional_extensions,
                                   OptionalDeviceFeatures& out_features, PackedFormatSupport& out_packed,
                                   vk::Extent3D& out_rgba8_max_extent) {
  DeviceRequirements r;
  const auto families = find_queue_families(device, surface);
  r.queue_families = families.has_graphics && families.has_present && families.has_transfer;

  // This has to run before the feature bits are read: it sets memory_priority and
  // pageable_device_local_memory from extension names, and the assignments below replace both with
  // what the device's features report.
  auto missing = check_device_extensions(device, out_optional_extensions, out_features);
  if (!missing.empty()) r.missing_extensions = std::move(missing);

  const auto swapchain = query_swapchain_support(device, surface);
  // One format and one present mode are enough; which of them gets used is not decided here.
  r.swapchain_support = !swapchain.formats.empty() && !swapchain.present_modes.empty();

  vk::StructureChain<vk::PhysicalDeviceFeatures2, vk::PhysicalDeviceMemoryPriorityFeaturesEXT,
                     vk::PhysicalDevicePageableDeviceLocalMemoryFeaturesEXT,
                     vk::PhysicalDeviceExtendedDynamicStateFeaturesEXT, vk::PhysicalDeviceVulkan12Features,
                     vk::PhysicalDeviceSynchronization2Features>
      chain;
  // The chain links its structs through pNext, so this one call on the head fills them all, and a
  // struct added to the chain is queried without another call.
  device.getFeatures2(&chain.get<vk::PhysicalDeviceFeatures2>());
  const auto& f = chain.get<vk::PhysicalDeviceFeatures2>().features;
  const auto& v12 = chain.get<vk::PhysicalDeviceVulkan12Features>();
  out_features.memory_priority =
      vk_true(chain.get<vk::PhysicalDeviceMemoryPriorityFeaturesEXT>().memoryPriority);
  out_features.pageable_device_local_memory =
      vk_true(chain.get<vk::PhysicalDevicePageableDeviceLocalMemoryFeaturesEXT>().pageableDeviceLocalMemory);
  out_features.buffer_device_address = vk_true(v12.bufferDeviceAddress);
  r.sampler_anisotropy = vk_true(f.samplerAnisotropy);
  r.scalar_block_layout = vk_true(v12.scalarBlockLayout);
  r.sampled_image_array_non_uniform_indexing = vk_true(v12.shaderSampledImageArrayNonUniformIndexing);
  r.descriptor_binding_partially_bound = vk_true(v12.descriptorBindingPartiallyBound);
  r.extended_dynamic_state =
      vk_true(chain.get<vk::PhysicalDeviceExtendedDynamicStateFeaturesEXT>().extendedDynamicState);
  r.synchronization2 = vk_true(chain.get<vk::PhysicalDeviceSynchronization2Features>().synchronization2);

  out_packed = query_packed_format_support(device);

  const auto rgba8 = query_image_format_properties(device, vk::Format::eR8G8B8A8Unorm);
  // The throw leaves select as well, so the search ends here instead of moving on to the next
  // device.
  if (!rgba8)
    throw std::runtime_error("Failed to determine image properties for the image format R8G8B8A8_UNORM.");
  out_rgba8_max_extent = rgba8->imageFormatProperties.maxExtent;
  return r;
}

} // namespace tvl
