// Vulkan context construction and teardown, single-use command buffers and the allocation helpers.
#include "render/vulkan_context.hpp"

#include "render/deferred_submissions.hpp"
#include "render/gpu_buffer.hpp"
#include "platform/launch_timeline.hpp"
#include "platform/memory_prefault.hpp"
#include "platform/thread_name.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <numeric>
#include <string>
#include <unordered_set>

#include <SDL.h>
#include <SDL_vulkan.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace tvl {

namespace {

// Builds the Vulkan objects the renderer stands on, and takes them down again. Construction runs
// in one fixed order, each step reading what earlier ones stored: loader, instance, surface,
// physical device, logical device with its queues, allocator, command pool. Queue roles are
// planned as plain data first and then turned into locked queues, shared where two roles fall on
// one queue. Short command buffers come from the pool and go to the graphics queue, either waited
// for at once or handed to the deferred uploads. Teardown joins the prefault thread and settles
// uploads before anything they use is destroyed.
std::atomic<uint64_t> g_validation_errors{0};

constexpr const char* k_validation_layer = "VK_LAYER_KHRONOS_validation";
constexpr uint32_t k_app_version = VK_MAKE_API_VERSION(0, 0, 7, 0);

VKAPI_ATTR VkBool32 VKAPI_CALL debug_messenger_callback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                        VkDebugUtilsMessageTypeFlagsEXT types,
                                                        const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                        void*) {
  const char* message = data != nullptr && data->pMessage != nullptr ? data->pMessage : "";
  if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) {
    // Only errors of the validation type are counted; a general or performance error is logged but
    // leaves validation_error_count unchanged. The callback may run on any thread that calls
    // Vulkan, hence the atomic.
    if (types & VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT)
      g_validation_errors.fetch_add(1, std::memory_order_relaxed);
    spdlog::error("Vulkan: {}", message);
  } else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) {
    spdlog::warn("Vulkan: {}", message);
  } else {
    spdlog::debug("Vulkan: {}", message);
  }
  // VK_FALSE lets the Vulkan call that raised the message carry on; VK_TRUE would make it fail.
  return VK_FALSE;
}

vk::DebugUtilsMessengerCreateInfoEXT messenger_create_info() {
  vk::DebugUtilsMessengerCreateInfoEXT info;
  info.messageSeverity =
      vk::DebugUtilsMessageSeverityFlagBitsEXT::eError | vk::DebugUtilsMessageSeverityFlagBitsEXT::eWarning;
  info.messageType = vk::DebugUtilsMessageTypeFlagBitsEXT::eGeneral |
                     vk::DebugUtilsMessageTypeFlagBitsEXT::eValidation |
                     vk::DebugUtilsMessageTypeFlagBitsEXT::ePerformance;
  info.pfnUserCallback = &debug_messenger_callback;
  return info;
}

bool layer_available(const char* name) {
  uint32_t count = 0;
  std::vector<VkLayerProperties> layers;
  VkResult result;
  // The set of layers can change between the call that asks for the count and the one that fetches
  // the entries. VK_INCOMPLETE then means the array was too short, and both calls are repeated.
  // The search below goes by count, which the second call may have lowered, not by the vector's
  // size.
  do {
    result = VULKAN_HPP_DEFAULT_DISPATCHER.vkEnumerateInstanceLayerProperties(&count, nullptr);
    if (result != VK_SUCCESS) return false;
    layers.resize(count);
    result = VULKAN_HPP_DEFAULT_DISPATCHER.vkEnumerateInstanceLayerProperties(&count, layers.data());
  } while (result == VK_INCOMPLETE);
  for (uint32_t i = 0; i < count; ++i)
    if (std::strcmp(layers[i].layerName, name) == 0) return true;
  return false;
}

} // namespace

// Only the exact value "1" turns validation on; an unset variable, an empty one or "true" leaves
// it off.
bool validation_requested() {
  const char* value = std::getenv(k_validation_env);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

// The count belongs to the process, not to a context, and is never reset: to judge one stretch of
// work, compare the values before and after it.
uint64_t validation_error_count() { return g_validation_errors.load(std::memory_order_relaxed); }

void load_vulkan_loader_entry_points() {
  // SDL loads the loader for windows made with SDL_WINDOW_VULKAN and unloads it when video
  // shuts down, so the dispatcher follows SDL's current entry point rather than keeping one.
  auto get_proc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(SDL_Vulkan_GetVkGetInstanceProcAddr());
  if (get_proc == nullptr) {
    // Without a window that made SDL load the loader there is no entry point yet, so the default
    // library is loaded here and the entry point asked for again.
    if (SDL_Vulkan_LoadLibrary(nullptr) != 0) throw std::runtime_error("Failed to load vulkan library!");
    get_proc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(SDL_Vulkan_GetVkGetInstanceProcAddr());
    if (get_proc == nullptr) throw std::runtime_error("Failed to load vulkan library!");
  }
  // Initialised again only when the entry point differs, so repeated calls with the same loader
  // cost nothing.
  if (VULKAN_HPP_DEFAULT_DISPATCHER.vkGetInstanceProcAddr != get_proc)
    VULKAN_HPP_DEFAULT_DISPATCHER.init(get_proc);
}

// The first call gives the count, the second fills the names. The window argument is null, so this
// works before any surface exists.
std::vector<const char*> sdl_instance_extensions() {
  unsigned int count = 0;
  if (!SDL_Vulkan_GetInstanceExtensions(nullptr, &count, nullptr))
    throw std::runtime_error("Failed to get Vulkan extension list from SDL");
  std::vector<const char*> names(count);
  if (!SDL_Vulkan_GetInstanceExtensions(nullptr, &count, names.data()))
    throw std::runtime_error("Failed to get Vulkan extension list from SDL");
  names.resize(count);
  return names;
}

void check_instance_extensions() {
  std::unordered_set<std::string> available;
  for (const auto& ext : vk::enumerateInstanceExtensionProperties())
    available.emplace(ext.extensionName.data(),
                      strnlen(ext.extensionName.data(), VK_MAX_EXTENSION_NAME_SIZE));
  for (const char* name : sdl_instance_extensions())
    if (!available.contains(name))
      throw std::runtime_error(std::string("Missing required Vulkan extension for SDL: ") + name);
}

// An offset that is a multiple of the result suits both uniform binding and flushing of
// non-coherent memory. Limits of 64 and 256 give 256, and so do 256 and 64. A zero limit gives 0,
// which callers must not use as a divisor.
vk::DeviceSize uniform_alignment_of(vk::DeviceSize min_uniform_offset_alignment,
                                    vk::DeviceSize non_coherent_atom_size) {
  if (min_uniform_offset_alignment == 0 || non_coherent_atom_size == 0) return 0;
  return std::lcm(min_uniform_offset_alignment, non_coherent_atom_size);
}

VulkanContext::VulkanContext(SDL_Window* sdl_window) {
  // The surface can only be made once the instance exists, so its creation is passed in as a
  // function that construct calls at the right moment; the rest of construct knows nothing of SDL
  // windows.
  construct([sdl_window](vk::Instance created) {
    VkSurfaceKHR raw = VK_NULL_HANDLE;
    if (!SDL_Vulkan_CreateSurface(sdl_window, static_cast<VkInstance>(created), &raw))
      throw std::runtime_error(fmt::format("SDL: Failed to create Vulkan surface: {}", SDL_GetError()));
    return vk::SurfaceKHR(raw);
  });
}

void VulkanContext::construct(const std::function<vk::SurfaceKHR(vk::Instance)>& make_surface) {
  load_vulkan_loader_entry_points();
  platform::launch_step("Vulkan context: instance");
  create_instance();
  platform::launch_step("Vulkan context: surface");
  create_surface(make_surface);
  platform::launch_step("Vulkan context: devices");
  physical_devices = std::make_unique<PhysicalDeviceList>(instance);
  platform::launch_step("Vulkan context: select");
  std::vector<const char*> optional_extensions;
  // The surface must exist by now, as both the device selection and the queue family search take
  // it. What is settled here, the optional features above all, decides what create_device enables
  // and which flags create_allocator sets.
  physical_devices->select(physical_device, optional_extensions, optional_features, packed_formats,
                           properties, rgba8_max_extent, surface);
  const PhysicalDeviceInfo& chosen = *physical_devices->chosen();
  descriptor_indexing = chosen.descriptor_indexing();
  uniform_buffer_alignment = uniform_alignment_of(properties.limits.minUniformBufferOffsetAlignment,
                                                  properties.limits.nonCoherentAtomSize);
  const QueueFamilyIndices indices = find_queue_families(physical_device, surface);
  spdlog::info("Vulkan queue family indices - {}",
               fmt::format("Graphics family: {:d}, Present family: {:d}, Transfer family: {:d}",
                           indices.graphics_family, indices.present_family, indices.transfer_family));
  platform::launch_step("Vulkan context: device");
  create_device(indices, optional_extensions);
  platform::launch_step("Vulkan context: allocator");
  create_allocator();
  create_command_pool();
}

void VulkanContext::create_instance() {
  const uint32_t version = vk::enumerateInstanceVersion();
  // The packed version holds the major number from bit 22, the minor in bits 12 to 21 and the
  // patch in the low 12 bits: 4206842 reads as 1.3.250.
  spdlog::info("Vulkan API version detected (instance-level): {:d}.{:d}.{:d}", (version >> 22) & 0x7F,
               (version >> 12) & 0x3FF, version & 0xFFF);

  vk::ApplicationInfo app_info;
  app_info.pApplicationName = "Tarnvale";
  app_info.applicationVersion = k_app_version;
  app_info.pEngineName = "Tarnvale";
  app_info.engineVersion = k_app_version;
  app_info.apiVersion = VK_API_VERSION_1_2;

  std::vector<const char*> extensions = sdl_instance_extensions();
  std::vector<const char*> layers;
  const auto messenger_info = messenger_create_info();
  // Hazards between frames in flight, uploads and the upload thread are what the plain checks
  // miss: synchronization validation comes with the layer.
  const std::array<vk::ValidationFeatureEnableEXT, 1> validation_features{
      vk::ValidationFeatureEnableEXT::eSynchronizationValidation};
  // This struct points into the array above, and the create info may point at this struct, so both
  // must stay in scope until createInstance has returned.
  vk::ValidationFeaturesEXT features_info;
  features_info.setEnabledValidationFeatures(validation_features);
  vk::InstanceCreateInfo create_info;
  if (validation_requested()) {
    if (layer_available(k_validation_layer)) {
      validation_enabled = true;
      layers.push_back(k_validation_layer);
      extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
      // Chained so that instance creation and destruction are validated too.
      create_info.pNext = &features_info;
      features_info.pNext = &messenger_info;
      spdlog::info("Vulkan: validation layer {} enabled", k_validation_layer);
    } else {
      // A missing layer does not stop the start: validation_enabled is not set, and no messenger
      // is created below.
      spdlog::warn("Vulkan: {}=1 but the layer {} is not installed", k_validation_env, k_validation_layer);
    }
  }
  create_info.pApplicationInfo = &app_info;
  create_info.enabledLayerCount = static_cast<uint32_t>(layers.size());
  create_info.ppEnabledLayerNames = layers.data();
  create_info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
  create_info.ppEnabledExtensionNames = extensions.data();
  instance = vk::createInstance(create_info);
  // Loads the instance's own functions, among them the debug messenger extension's, which the next
  // line calls through the dispatcher.
  VULKAN_HPP_DEFAULT_DISPATCHER.init(instance);
  if (validation_enabled) debug_messenger = instance.createDebugUtilsMessengerEXT(messenger_info);
  check_instance_extensions();
}

void VulkanContext::create_surface(const std::function<vk::SurfaceKHR(vk::Instance)>& make_surface) {
  surface = make_surface(instance);
}

// Works on numbers alone and touches no device, so each layout can be worked out by hand. With
// graphics and present in family 0 and transfer in family 1, the requests are one queue from each
// family, and present equals graphics.
DeviceQueuePlan plan_device_queues(const QueueFamilyIndices& indices,
                                   const std::vector<uint32_t>& family_queue_counts) {
  const auto queues_in = [&](uint32_t family) {
    // A family beyond the list counts as having no queues, so presentation then shares the
    // transfer queue rather than asking for a second one.
    return family < family_queue_counts.size() ? family_queue_counts[family] : 0u;
  };
  DeviceQueuePlan plan;
  // Queues asked of each family; one create info per family, whatever roles share it.
  std::map<uint32_t, uint32_t> counts;
  plan.graphics = {indices.graphics_family, 0};
  if (indices.transfer_shares_graphics_queue) {
    counts[indices.graphics_family] = 1;
    plan.transfer = plan.graphics;
    plan.transfer_is_graphics = true;
  } else if (indices.transfer_family == indices.graphics_family) {
    // The second queue is requested without looking at family_queue_counts: indices must have
    // transfer_shares_graphics_queue set when the graphics family has just one queue.
    counts[indices.graphics_family] = 2;
    plan.transfer = {indices.graphics_family, 1};
  } else {
    counts[indices.graphics_family] = 1;
    counts[indices.transfer_family] = 1;
    plan.transfer = {indices.transfer_family, 0};
  }
  // Presentation goes to a queue of the present family. When that family is the separate
  // transfer family, it takes a second queue there if the family has one, else it shares the
  // transfer queue (which is then locked).
  if (indices.present_family == indices.graphics_family) {
    plan.present = plan.graphics;
    plan.present_is_graphics = true;
  } else if (indices.present_family == indices.transfer_family && !plan.transfer_is_graphics) {
    // With transfer and present both in family 1 and two queues there, transfer gets {1, 0} and
    // present {1, 1}; with one queue, both get {1, 0} and the flag tells create_device to share
    // the lock.
    if (queues_in(indices.present_family) >= 2) {
      counts[indices.present_family] = 2;
      plan.present = {indices.present_family, 1};
    } else {
      plan.present = plan.transfer;
      plan.present_is_transfer = true;
    }
  } else {
    // Indexing adds the family with a count of 0 if it is new; max raises that to 1 and never
    // lowers a count already asked for.
    counts[indices.present_family] = std::max(counts[indices.present_family], 1u);
    plan.present = {indices.present_family, 0};
  }
  for (const auto& [family, count] : counts) plan.requests.push_back({family, count});
  return plan;
}

void VulkanContext::create_device(const QueueFamilyIndices& indices,
                                  const std::vector<const char*>& optional_extensions) {
  std::vector<uint32_t> family_queue_counts;
  for (const auto& family : physical_device.getQueueFamilyProperties())
    family_queue_counts.push_back(family.queueCount);
  const DeviceQueuePlan plan = plan_device_queues(indices, family_queue_counts);
  // Every create info points at this one array, which needs at least as many entries as the
  // largest request; the plan asks for two queues of a family at most.
  std::vector<float> priorities(4, 1.0f);
  std::vector<vk::DeviceQueueCreateInfo> queue_infos;
  for (const auto& request : plan.requests) {
    vk::DeviceQueueCreateInfo info;
    info.queueFamilyIndex = request.family;
    info.queueCount = request.count;
    info.pQueuePriorities = priorities.data();
    queue_infos.push_back(info);
  }

  vk::PhysicalDeviceFeatures2 features2;
  // Anisotropy, extended dynamic state, scalar block layout and synchronization2 are asked for
  // unconditionally, so createDevice fails on a device without them. The other features follow
  // what was found when the device was selected.
  features2.features.samplerAnisotropy = VK_TRUE;
  vk::PhysicalDeviceMemoryPriorityFeaturesEXT memory_priority;
  memory_priority.memoryPriority = VK_TRUE;
  vk::PhysicalDevicePageableDeviceLocalMemoryFeaturesEXT pageable;
  pageable.pageableDeviceLocalMemory = VK_TRUE;
  vk::PhysicalDeviceExtendedDynamicStateFeaturesEXT dynamic_state;
  dynamic_state.extendedDynamicState = VK_TRUE;
  vk::PhysicalDeviceVulkan12Features v12;
  v12.shaderSampledImageArrayNonUniformIndexing =
      descriptor_indexing.sampled_image_array_non_uniform_indexing ? VK_TRUE : VK_FALSE;
  v12.descriptorBindingPartiallyBound =
      descriptor_indexing.descriptor_binding_partially_bound ? VK_TRUE : VK_FALSE;
  v12.scalarBlockLayout = VK_TRUE;
  v12.bufferDeviceAddress = optional_features.buffer_device_address ? VK_TRUE : VK_FALSE;
  vk::PhysicalDeviceSynchronization2Features sync2;
  sync2.synchronization2 = VK_TRUE;

  // Built back to front so the chain reads features2 -> priority -> pageable -> dynamic state
  // -> 1.2 -> synchronization2.
  void* chain = &sync2;
  v12.pNext = chain;
  chain = &v12;
  dynamic_state.pNext = chain;
  chain = &dynamic_state;
  // A feature struct enters the chain only when the device offers the feature; requesting one it
  // lacks would make createDevice fail.
  if (optional_features.pageable_device_local_memory) {
    pageable.pNext = chain;
    chain = &pageable;
  }
  if (optional_features.memory_priority) {
    memory_priority.pNext = chain;
    chain = &memory_priority;
  }
  features2.pNext = chain;

  std::vector<const char*> extensions = optional_extensions;
  for (const char* name : k_required_device_extensions) extensions.push_back(name);

  vk::DeviceCreateInfo create_info;
  create_info.pNext = &features2;
  create_info.queueCreateInfoCount = static_cast<uint32_t>(queue_infos.size());
  create_info.pQueueCreateInfos = queue_infos.data();
  create_info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
  create_info.ppEnabledExtensionNames = extensions.data();
  // Must stay null: the core features are passed through features2 in the pNext chain, and Vulkan
  // does not allow both.
  create_info.pEnabledFeatures = nullptr;
  device = physical_device.createDevice(create_info);
  VULKAN_HPP_DEFAULT_DISPATCHER.init(device);

  // Vulkan wants one thread at a time on a queue, so roles on the same queue must share one
  // LockedGpuQueue. Two wrappers around one handle would have two locks and exclude nobody.
  graphics_queue =
      std::make_shared<LockedGpuQueue>(device.getQueue(plan.graphics.family, plan.graphics.index));
  // A transfer queue of its own is locked too, though only the upload thread submits to it: a
  // device-wide wait must be able to hold it.
  if (plan.transfer_is_graphics)
    transfer_queue = graphics_queue;
  else
    transfer_queue =
        std::make_shared<LockedGpuQueue>(device.getQueue(plan.transfer.family, plan.transfer.index));
  // Submissions to separate queues have no order between them, so an upload on its own transfer
  // queue needs a semaphore before graphics work may use the result.
  upload_handover = plan.transfer_is_graphics ? UploadHandover::same_queue : UploadHandover::semaphore;
  if (plan.present_is_graphics)
    present_queue = graphics_queue;
  else if (plan.present_is_transfer)
    present_queue = transfer_queue;
  else
    present_queue =
        std::make_shared<LockedGpuQueue>(device.getQueue(plan.present.family, plan.present.index));
  // create_command_pool reads the graphics family from here, so it has to run after this.
  queue_families = indices;
}

void VulkanContext::create_allocator() {
  GpuAllocatorCreateInfo info;
  info.physical_device = physical_device;
  info.device = device;
  info.instance = instance;
  // The same version that create_instance asks for; raise the two together.
  info.vulkan_api_version = VK_API_VERSION_1_2;
  // Each flag lets the allocator use something the device must have been created with, so these
  // tests have to agree with the extensions and features enabled in create_device.
  if (optional_features.memory_budget) info.flags |= k_allocator_ext_memory_budget;
  if (optional_features.buffer_device_address) info.flags |= k_allocator_buffer_device_address;
  if (optional_features.memory_priority) info.flags |= k_allocator_ext_memory_priority;
  if (optional_features.maintenance4) info.flags |= k_allocator_khr_maintenance4;
  if (optional_features.maintenance5) info.flags |= k_allocator_khr_maintenance5;
  allocator = std::make_unique<GpuAllocator>(info);
}

void VulkanContext::create_command_pool() {
  vk::CommandPoolCreateInfo info;
  // Buffers from this pool are short-lived, and each can be reset alone. They may be submitted
  // only to queues of the graphics family.
  info.flags = vk::CommandPoolCreateFlagBits::eTransient | vk::CommandPoolCreateFlagBits::eResetCommandBuffer;
  info.queueFamilyIndex = queue_families.graphics_family;
  command_pool = device.createCommandPool(info);
  // Takes the pool's handle, so the destructor drops uploads_ before it destroys the pool.
  uploads_ = std::make_unique<DeferredSubmissions>(device, command_pool);
}

// Touches upload memory ahead of use on a device that runs on the CPU, where that memory is
// ordinary host memory. It does nothing on other devices, for a size of 0, or while an earlier
// prefault thread has not been joined.
void VulkanContext::prefault_upload_memory(vk::DeviceSize bytes) {
  if (properties.deviceType != vk::PhysicalDeviceType::eCpu || upload_prefault_.joinable() || bytes == 0)
    return;
  std::vector<std::pair<void*, vk::DeviceSize>> ranges;
  // A staging buffer and a texture image placed at the first free bytes of their blocks and let
  // go at once: the blocks stay, and the uploads after them are placed there first.
  {
    const GpuBuffer staging(*this, bytes, k_staging_usage, k_staging_memory, k_staging_allocation);
    if (staging.mapped != nullptr) ranges.emplace_back(staging.mapped, staging.size);
  }
  vk::ImageCreateInfo info;
  info.imageType = vk::ImageType::e2D;
  info.format = vk::Format::eR8G8B8A8Unorm;
  constexpr std::uint32_t width = 1024;
  // Four bytes a pixel make a row 4096 bytes: 8 MiB gives 2048 rows, and anything under 4096 bytes
  // still gives one.
  info.extent = vk::Extent3D{width, std::max<std::uint32_t>(1, std::uint32_t(bytes / (width * 4))), 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = vk::SampleCountFlagBits::e1;
  info.tiling = vk::ImageTiling::eOptimal;
  // The sampled bit matters here: without it allocate_image would give the image dedicated memory,
  // which goes away with the image and leaves no block to populate.
  info.usage = vk::ImageUsageFlagBits::eTransferSrc | vk::ImageUsageFlagBits::eTransferDst |
               vk::ImageUsageFlagBits::eSampled;
  vk::Image image;
  GpuAllocation allocation = nullptr;
  allocate_image(*allocator, optional_features.memory_priority, info, image, allocation,
                 GpuMemoryUsage::auto_select, std::nullopt);
  // Read before the image is destroyed, since the allocation handle is invalid afterwards; the
  // address and size are all that is kept.
  const GpuAllocationInfo placed = allocator->allocation_info(allocation);
  if (placed.mapped_data != nullptr) ranges.emplace_back(placed.mapped_data, placed.size);
  allocator->destroy_image(image, allocation);
  if (ranges.empty()) return;
  // The ranges may be handed out again while this runs: populating leaves what is written as it is.
  upload_prefault_ = std::thread([ranges = std::move(ranges)] {
    platform::set_current_thread_name("TvlPrefault");
    const platform::LaunchSpan span("upload memory prefault");
    for (const auto& [data, size] : ranges)
      platform::prefault_keeping_contents(data, static_cast<std::size_t>(size));
  });
}

void VulkanContext::join_upload_prefault() {
  if (upload_prefault_.joinable()) upload_prefault_.join();
}

VulkanContext::~VulkanContext() {
  // Comes first because the thread may still be touching memory that the allocator frees below.
  join_upload_prefault();
  if (uploads_) {
    // An exception leaving a destructor would end the program, so a failed wait is logged and the
    // teardown goes on.
    try {
      // Their staging buffers come from the allocator freed below.
      if (uploads_->pending() > 0) device.waitIdle();
    } catch (const std::exception& e) {
      spdlog::error("Vulkan: waiting for uploads at the end failed: {}", e.what());
    }
    uploads_.reset();
  }
  if (device) {
    if (command_pool) device.destroyCommandPool(command_pool);
    // The allocator's memory belongs to the device and has to be returned while the device still
    // exists.
    allocator.reset();
    device.destroy();
  }
  if (instance) {
    // The surface and messenger are children of the instance and go before it, but after the
    // device.
    if (surface) instance.destroySurfaceKHR(surface);
    if (debug_messenger) instance.destroyDebugUtilsMessengerEXT(debug_messenger);
    instance.destroy();
  }
  present_queue.reset();
  transfer_queue.reset();
  graphics_queue.reset();
  physical_devices.reset();
}

// The order of the candidates is the order of preference: the first that works as a depth
// attachment with optimal tiling wins. Throws when none does.
vk::Format VulkanContext::find_supported_format(std::span<const vk::Format> candidates) const {
  for (const vk::Format format : candidates) {
    const auto props = physical_device.getFormatProperties(format);
    if (props.optimalTilingFeatures & vk::FormatFeatureFlagBits::eDepthStencilAttachment) return format;
  }
  throw std::runtime_error("Failed to find supported format");
}

vk::Format VulkanContext::find_depth_format() const {
  // Plain 32-bit depth is preferred; the formats that also carry stencil are fallbacks.
  static constexpr std::array candidates{vk::Format::eD32Sfloat, vk::Format::eD32SfloatS8Uint,
                                         vk::Format::eD24UnormS8Uint};
  return find_supported_format(candidates);
}

void allocate_buffer(GpuAllocator& allocator, vk::DeviceSize size, vk::BufferUsageFlags usage,
                     vk::MemoryPropertyFlags required_flags, uint32_t allocation_flags,
                     vk::Buffer& out_buffer, GpuAllocation& out_allocation, GpuAllocationInfo& out_info) {
  vk::BufferCreateInfo buffer_info;
  buffer_info.size = size;
  buffer_info.usage = usage;
  // Exclusive means one queue family owns the buffer at a time, so using its contents from another
  // family needs an ownership transfer.
  buffer_info.sharingMode = vk::SharingMode::eExclusive;
  GpuAllocationCreateInfo alloc_info;
  alloc_info.flags = allocation_flags;
  alloc_info.usage = GpuMemoryUsage::auto_select;
  alloc_info.required_flags = required_flags;
  allocator.create_buffer(buffer_info, alloc_info, out_buffer, out_allocation, &out_info);
}

void allocate_image(GpuAllocator& allocator, bool memory_priority, const vk::ImageCreateInfo& image_info,
                    vk::Image& out_image, GpuAllocation& out_allocation, GpuMemoryUsage usage,
                    std::optional<float> priority) {
  GpuAllocationCreateInfo alloc_info;
  alloc_info.usage = usage;
  alloc_info.required_flags = vk::MemoryPropertyFlagBits::eDeviceLocal;
  // The priority counts only when the caller gives one and the device has the memory priority
  // feature; otherwise it is 0.
  alloc_info.priority = memory_priority && priority ? *priority : 0.0f;
  // An image no shader samples is written by frames (a render target, the kept picture): it
  // takes memory of its own, which goes back to the driver with it, so no texture is ever placed
  // where a frame wrote. The validation layer keeps a presented frame's writes past the host's
  // waits and brings them back when that swapchain image is acquired again: a texture in such
  // memory would read as racing the frame that wrote there.
  if (!(image_info.usage & vk::ImageUsageFlagBits::eSampled))
    alloc_info.flags |= k_allocation_dedicated_memory;
  allocator.create_image(image_info, alloc_info, out_image, out_allocation, nullptr);
}

// Returns a buffer already recording. One that is to be finished by end_single_time_commands must
// come from that context's own command_pool, because it is freed back to that pool.
vk::CommandBuffer begin_single_time_commands(vk::CommandPool command_pool, vk::Device device) {
  vk::CommandBufferAllocateInfo info;
  info.commandPool = command_pool;
  info.level = vk::CommandBufferLevel::ePrimary;
  info.commandBufferCount = 1;
  VkCommandBuffer raw = VK_NULL_HANDLE;
  vk::resultCheck(
      static_cast<vk::Result>(VULKAN_HPP_DEFAULT_DISPATCHER.vkAllocateCommandBuffers(
          static_cast<VkDevice>(device), reinterpret_cast<const VkCommandBufferAllocateInfo*>(&info), &raw)),
      "Failed to allocate command buffer for single time commands");
  const vk::CommandBuffer command_buffer(raw);
  vk::CommandBufferBeginInfo begin;
  begin.flags = vk::CommandBufferUsageFlagBits::eOneTimeSubmit;
  command_buffer.begin(begin);
  return command_buffer;
}

void free_command_buffer(vk::CommandPool command_pool, vk::Device device, vk::CommandBuffer command_buffer) {
  device.freeCommandBuffers(command_pool, command_buffer);
}

// All three queues are handed over because waiting for the device needs every queue held; the same
// pointer appears more than once when roles share a queue. Uploads are collected afterwards, when
// all of them have finished.
void VulkanContext::wait_idle() {
  wait_device_idle(device, {graphics_queue.get(), transfer_queue.get(), present_queue.get()});
  if (uploads_) uploads_->collect();
}

// The objects in keep, such as staging buffers, pass to uploads_ with the commands that read them.
// The graphics queue is used because the pool belongs to its family.
void VulkanContext::submit_upload(vk::CommandBuffer command_buffer, std::vector<std::shared_ptr<void>> keep) {
  uploads_->submit(*graphics_queue, command_buffer, std::move(keep));
}

void VulkanContext::collect_finished_uploads() {
  if (uploads_) uploads_->collect();
}

void VulkanContext::end_single_time_commands(vk::CommandBuffer command_buffer) {
  // Freed on every way out; after a failed wait only once the device is idle, as the GPU may
  // still read it.
  struct Release {
    VulkanContext& context;
    vk::CommandBuffer command_buffer;
    vk::Fence fence;
    bool waited = false;
    // Also runs while an exception is unwinding, so nothing may escape it. If the submission
    // itself threw, the fence is still null and waited is false: the device is waited for and only
    // the command buffer is freed.
    ~Release() {
      if (!waited) {
        try {
          context.wait_idle();
        } catch (const std::exception& e) {
          spdlog::error("Vulkan: waiting for single-time commands failed: {}", e.what());
        }
      }
      if (fence) context.device.destroyFence(fence);
      free_command_buffer(context.command_pool, context.device, command_buffer);
    }
  } release{*this, command_buffer, nullptr};
  release.fence = submit_commands_fenced(device, *graphics_queue, command_buffer);
  // Only these commands are waited for, not the frames in flight on the same queue.
  count_upload_host_wait();
  // Waits without a time limit; any result other than success throws and leaves waited false,
  // which sends the cleanup through wait_idle.
  vk::resultCheck(device.waitForFences(release.fence, VK_TRUE, UINT64_MAX), "vk::Device::waitForFences");
  release.waited = true;
}

// Neither waits nor frees: the command buffer must be kept until the caller knows, by the fence
// for instance, that the GPU is done with it. The mask holds synchronization2 stage bits as a
// plain integer and goes with the wait semaphore.
void VulkanContext::submit_single_time_commands(vk::CommandBuffer command_buffer, vk::Fence fence,
                                                vk::Semaphore wait_semaphore, uint64_t wait_stage_mask) {
  submit_commands(*graphics_queue, command_buffer, fence, wait_semaphore,
                  vk::PipelineStageFlags2(wait_stage_mask));
}

} // namespace tvl
