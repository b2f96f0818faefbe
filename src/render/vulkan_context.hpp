// VulkanContext: the instance, surface, chosen GPU, device, queues, memory allocator and graphics
// command pool that every GPU-side part of the program uses.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "render/gpu_allocator.hpp"
#include "render/gpu_queue.hpp"
#include "render/physical_device_list.hpp"

struct SDL_Window;

namespace tvl {

class DeferredSubmissions;
class Window;

// How work submitted on the transfer queue is made safe for the graphics queue to read.
enum class UploadHandover : std::uint8_t {
  // The transfer queue is the graphics queue: the upload's own barriers order it before every
  // later frame.
  same_queue,
  // A queue of its own: the transfer signals a semaphore that a graphics submission waits on
  // before anything samples the upload; across queue families the transfer releases ownership
  // and that submission acquires it. A host fence alone would leave the writes unseen.
  semaphore,
};

class VulkanContext {
public:
  // Builds everything for the program's window; throws on any failure.
  explicit VulkanContext(Window& window);
  // The same over a bare SDL window made with SDL_WINDOW_VULKAN (tools and tests).
  explicit VulkanContext(SDL_Window* sdl_window);
  ~VulkanContext();
  VulkanContext(const VulkanContext&) = delete;
  VulkanContext& operator=(const VulkanContext&) = delete;

  // The first candidate usable as an optimally tiled depth/stencil attachment; raises
  // "Failed to find supported format" when none is.
  vk::Format find_supported_format(std::span<const vk::Format> candidates) const;
  // D32_SFLOAT, D32_SFLOAT_S8_UINT, D24_UNORM_S8_UINT: the first usable as a depth attachment.
  vk::Format find_depth_format() const;
  // Ends, submits on the graphics queue, waits for these commands (not the whole queue) and frees
  // to command_pool.
  void end_single_time_commands(vk::CommandBuffer command_buffer);
  // Ends and submits on the graphics queue signalling fence; returns at once. Any thread.
  void submit_single_time_commands(vk::CommandBuffer command_buffer, vk::Fence fence,
                                   vk::Semaphore wait_semaphore, uint64_t wait_stage_mask);
  // Ends and submits a command buffer of command_pool on the graphics queue without waiting; it
  // and keep (what the commands read) are freed by a later collect_finished_uploads once done.
  // Main thread; for uploads that frames recorded afterwards read.
  void submit_upload(vk::CommandBuffer command_buffer, std::vector<std::shared_ptr<void>> keep);
  // Frees what finished uploads of submit_upload kept; never waits. Main thread, once a frame.
  void collect_finished_uploads();
  // Main thread. Uploads of submit_upload not yet seen finished: while there are any, resources
  // they or earlier frames may use must outlive them (DeferredSubmissions::keep_until_pending_done).
  DeferredSubmissions& uploads() { return *uploads_; }

  vk::Instance instance;
  vk::PhysicalDevice physical_device;
  std::unique_ptr<GpuAllocator> allocator;
  Window* window = nullptr;
  vk::CommandPool command_pool;
  vk::Device device;
  vk::SurfaceKHR surface;
  std::unique_ptr<PhysicalDeviceList> physical_devices;
  // On a software driver device memory is the process's own, and the first write to each of its
  // pages is a page fault: the boot's texture uploads would take one for every page of their
  // staging buffers and images. Makes the heads of the first staging block and the first texture
  // block (bytes of each) resident on a thread of its own, beside the rest of the start-up. Once;
  // nothing on a GPU.
  void prefault_upload_memory(vk::DeviceSize bytes);
  // Waits for that thread (the destructor does too).
  void join_upload_prefault();

  // Waits until the device is idle with every queue held, so no other thread (the upload
  // thread) submits meanwhile. The one way the program waits for the whole device.
  void wait_idle();

  QueueFamilyIndices queue_families;
  std::shared_ptr<GpuQueue> graphics_queue;
  std::shared_ptr<GpuQueue> transfer_queue;
  // How the upload thread's transfers reach the frames; set from the queues the device was made
  // with (a test may ask for the hand-over on a device with a single queue).
  UploadHandover upload_handover = UploadHandover::same_queue;
  // A queue of the present family; the graphics queue object itself when the graphics family
  // presents (the usual case).
  std::shared_ptr<GpuQueue> present_queue;
  vk::PhysicalDeviceProperties properties;
  vk::DeviceSize uniform_buffer_alignment = 0;
  // The format of textures whose texels are 8-bit RGBA (texture_image_format). A software driver
  // builds code for sampling each image format it meets, the frame's colour format among them:
  // on one, textures take the frame's byte order when it is BGRA, and the driver builds that code
  // once. Set with the first swapchain, before any texture is made or the upload thread runs.
  vk::Format texture_color_format = vk::Format::eR8G8B8A8Unorm;
  OptionalDeviceFeatures optional_features;
  PackedFormatSupport packed_formats;
  vk::Extent3D rgba8_max_extent;
  // Off only on a software driver accepted through TARNVALE_ALLOW_SOFTWARE_GPU: then every
  // descriptor array slot must be written and shaders must index arrays uniformly.
  DescriptorIndexingSupport descriptor_indexing;
  // Whether the Khronos validation layer and its messenger are on (TARNVALE_VALIDATION=1).
  bool validation_enabled = false;

private:
  void construct(const std::function<vk::SurfaceKHR(vk::Instance)>& make_surface);
  void create_instance();
  void create_surface(const std::function<vk::SurfaceKHR(vk::Instance)>& make_surface);
  void create_device(const QueueFamilyIndices& indices, const std::vector<const char*>& optional_extensions);
  void create_allocator();
  void create_command_pool();

  vk::DebugUtilsMessengerEXT debug_messenger;
  // Made with the command pool.
  std::unique_ptr<DeferredSubmissions> uploads_;
  std::thread upload_prefault_;
};

// Which queues the device is created with and which of them does what. Every family appears in
// one request only; presentation uses a queue of the present family.
struct DeviceQueuePlan {
  struct Request {
    uint32_t family = 0;
    uint32_t count = 0;
    bool operator==(const Request&) const = default;
  };
  struct Slot {
    uint32_t family = 0;
    uint32_t index = 0;
    bool operator==(const Slot&) const = default;
  };
  std::vector<Request> requests; // ascending family
  Slot graphics;
  Slot transfer;
  Slot present;
  bool transfer_is_graphics = false; // one locked queue object for both
  bool present_is_graphics = false;
  bool present_is_transfer = false; // then the transfer queue is locked too
};
DeviceQueuePlan plan_device_queues(const QueueFamilyIndices& indices,
                                   const std::vector<uint32_t>& family_queue_counts);

// SDL's instance extensions for its Vulkan surfaces (the strings belong to SDL).
std::vector<const char*> sdl_instance_extensions();
void check_instance_extensions();

// Loads the Vulkan loader through SDL and puts vkGetInstanceProcAddr and the global entry points
// into the default dispatcher, following SDL when it has reloaded the loader.
void load_vulkan_loader_entry_points();

// lcm(a, b), 0 when either is 0.
vk::DeviceSize uniform_alignment_of(vk::DeviceSize min_uniform_offset_alignment,
                                    vk::DeviceSize non_coherent_atom_size);

void allocate_buffer(GpuAllocator& allocator, vk::DeviceSize size, vk::BufferUsageFlags usage,
                     vk::MemoryPropertyFlags required_flags, uint32_t allocation_flags,
                     vk::Buffer& out_buffer, GpuAllocation& out_allocation, GpuAllocationInfo& out_info);
void allocate_image(GpuAllocator& allocator, bool memory_priority, const vk::ImageCreateInfo& image_info,
                    vk::Image& out_image, GpuAllocation& out_allocation, GpuMemoryUsage usage,
                    std::optional<float> priority);

vk::CommandBuffer begin_single_time_commands(vk::CommandPool command_pool, vk::Device device);
void free_command_buffer(vk::CommandPool command_pool, vk::Device device, vk::CommandBuffer command_buffer);

// Validation: set TARNVALE_VALIDATION=1 to enable the Khronos validation layer.
inline constexpr const char* k_validation_env = "TARNVALE_VALIDATION";
bool validation_requested();
// Validation errors reported since the process started (every context counts into it).
uint64_t validation_error_count();

} // namespace tvl
