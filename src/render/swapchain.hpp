// Swapchain: everything that depends on the window surface (images, render pass, MSAA colour and
// depth targets, framebuffers) and the semaphores and fences pacing two frames in flight.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "render/gpu_allocator.hpp"
#include "render/physical_device_list.hpp"
#include "render/swapchain_settings.hpp"

namespace tvl {

class VulkanContext;

struct ImageTargets {
  std::vector<GpuAllocation> allocations;
  std::vector<vk::Image> images;
  std::vector<vk::ImageView> views;
};

class Swapchain {
public:
  // Builds the whole swapchain; previous (may be empty) is the swapchain being replaced, used
  // as oldSwapchain and released once this one exists. A failing step releases what was built.
  Swapchain(VulkanContext& context, const SwapchainSettings& settings, std::shared_ptr<Swapchain> previous);
  ~Swapchain();
  Swapchain(const Swapchain&) = delete;
  Swapchain& operator=(const Swapchain&) = delete;

  // Waits for this frame slot's fence, then for an image at most timeout_ns; success, not-ready,
  // timeout and suboptimal are returned, out-of-date raises the binding's out-of-date error. An
  // image that did not come signals nothing: the frame slot's semaphore stays unsignalled.
  vk::Result acquire_next_image(std::uint32_t& image_index, std::uint64_t timeout_ns);
  // Whether every frame submitted through this swapchain (and the one it replaced) has finished
  // on the GPU; never waits.
  bool frames_finished() const;
  // Submits the frame and presents it; returns success, suboptimal or out-of-date.
  vk::Result submit_and_present(vk::CommandBuffer command_buffer, std::uint32_t image_index);
  // Without depth_tested the depth target starts the pass undefined instead of cleared: for a
  // frame that draws nothing testing depth (the shell's menus), whose clear a software driver
  // would otherwise fill the whole target for.
  void begin_render_pass(std::uint32_t image_index, vk::CommandBuffer command_buffer,
                         bool depth_tested = true) const;
  void end_render_pass(vk::CommandBuffer command_buffer) const;
  // A frame of the clear colour alone on the acquired image: a clear of the image itself where the
  // surface allows it, so that neither the multisampled target nor the targets' first clear comes
  // before it on the queue; else the pass without depth, after that clear. Whether the image was
  // cleared by a transfer (else by the pass).
  bool record_plain_frame(std::uint32_t image_index, vk::CommandBuffer command_buffer);

  // Submits the one clear of the targets recorded at the build, once; later calls do nothing.
  // Left to the owner: at start-up the pipelines are built first, as the software driver builds
  // a pipeline only while its queue is idle.
  void submit_target_clear();
  bool target_clear_submitted() const { return target_clear_submitted_; }

  std::uint32_t image_count() const { return static_cast<std::uint32_t>(images.size()); }
  vk::SampleCountFlagBits sample_count() const { return settings.sample_count; }

  VulkanContext* context = nullptr;
  vk::Format color_format = vk::Format::eUndefined;
  vk::Format depth_format = vk::Format::eUndefined;
  vk::Extent2D extent{0, 0};
  std::vector<vk::Framebuffer> framebuffers;
  vk::RenderPass render_pass;
  // render_pass with the depth target not loaded, compatible with it (begin_render_pass).
  vk::RenderPass render_pass_without_depth;
  // The multisampled colour target (none with one sample) and the depth target, one of each
  // shared by every framebuffer: frames draw one after another on the one queue and the pass
  // clears both, so more would only be more memory for the driver to fault in.
  ImageTargets color_images;
  ImageTargets depth_images;
  std::vector<vk::Image> images;
  // What the images may be used for: colour attachment, and transfer source and destination
  // where supported.
  vk::ImageUsageFlags image_usage;
  std::vector<vk::ImageView> image_views;
  SwapchainSettings settings;
  vk::SwapchainKHR handle;
  std::shared_ptr<Swapchain> previous;
  std::vector<vk::Semaphore> image_available;
  std::vector<vk::Semaphore> render_finished;
  std::vector<vk::Fence> in_flight;
  std::vector<vk::Fence> image_fences;
  std::uint64_t current_frame = 0;

private:
  // A pass of its own that clears the targets once, recorded when the swapchain is built and
  // submitted without waiting ahead of the first frame, so the driver has touched their memory
  // (faulted it in) before the first frame needs it.
  struct TargetClear {
    vk::RenderPass render_pass;
    vk::Framebuffer framebuffer;
    vk::CommandBuffer command_buffer;
    vk::Fence fence;
  };

  void create();
  void create_swapchain();
  void create_image_views();
  void create_render_pass();
  void create_color_targets();
  void create_depth_targets();
  void create_framebuffers();
  void create_sync_objects();
  void record_target_clear();
  void release_target_clear();
  void create_targets(ImageTargets& targets, vk::Format format, vk::ImageUsageFlags usage,
                      vk::ImageAspectFlags aspect);
  void release();
  void wait_for_fence(vk::Fence fence) const;

  // On a software device: faults the targets' memory in on a thread of its own, so that their
  // clear does not take the faults inside the driver's queue, which every pipeline, image view
  // and sampler the start-up makes meanwhile would wait for. Joined before the clear.
  void prefault_targets();
  void join_prefault();

  TargetClear target_clear_;
  bool target_clear_submitted_ = false;
  std::thread prefault_;
};

vk::SurfaceFormatKHR choose_surface_format(std::span<const vk::SurfaceFormatKHR> formats);
vk::PresentModeKHR choose_present_mode(vk::PresentModeKHR requested,
                                       std::span<const vk::PresentModeKHR> modes);
vk::Extent2D choose_extent(vk::Extent2D requested, const vk::SurfaceCapabilitiesKHR& capabilities);
// The frame's pass: a cleared colour target (multisampled with more than one sample, then resolved
// into the shown image) and a cleared depth target; the shown image ends in shown_layout. Passes
// made with the same formats and sample count are compatible whatever their shown layouts and
// whether they clear depth (without clear_depth the depth target starts the pass undefined).
vk::RenderPass create_frame_render_pass(vk::Device device, vk::Format color_format, vk::Format depth_format,
                                        vk::SampleCountFlagBits samples, vk::ImageLayout shown_layout,
                                        bool clear_depth = true);
// minImageCount + 1, capped by a non-zero maxImageCount.
std::uint32_t choose_image_count(const vk::SurfaceCapabilitiesKHR& capabilities);

} // namespace tvl
