// Frame pacing: acquire, record, submit and present with two frames in flight, and swapchain rebuilds.
#include "render/swapchain_manager.hpp"

#include <algorithm>
#include <stdexcept>

#include <SDL.h>
#include <SDL_vulkan.h>

#include "core/config.hpp"
#include "core/settings_records.hpp"
#include "render/window.hpp"
#include "render/vulkan_context.hpp"

namespace tvl {

SwapchainManager::SwapchainManager(SDL_Window* sdl_window, std::uint8_t* resized, VulkanContext& context,
                                   DisplaySettings& display)
    : sdl_window(sdl_window), resized(resized), context(&context) {
  apply_sample_count_setting(display);
  recreate_swapchain();
  allocate_command_buffers();
  if (context.properties.deviceType == vk::PhysicalDeviceType::eCpu &&
      swapchain->color_format == vk::Format::eB8G8R8A8Unorm)
    context.texture_color_format = vk::Format::eB8G8R8A8Unorm;
}

SwapchainManager::SwapchainManager(Window& window, VulkanContext& context, Config& config)
    : SwapchainManager(window.sdl_window, &window.resized, context, config.display) {}

SwapchainManager::~SwapchainManager() {
  free_command_buffers();
  swapchain.reset();
}

void SwapchainManager::apply_sample_count_setting(DisplaySettings& display) {
  settings.sample_count = static_cast<vk::SampleCountFlagBits>(display.msaa_samples);
  const vk::PhysicalDeviceLimits& limits = context->properties.limits;
  fit_sample_count(settings, limits.framebufferColorSampleCounts, limits.framebufferDepthSampleCounts);
  const auto fitted = static_cast<std::int32_t>(settings.sample_count);
  if (fitted != display.msaa_samples) {
    display.msaa_samples = fitted;
    display.changed = 1;
  }
}

vk::Extent2D SwapchainManager::window_pixel_size() const {
  int w = 0;
  int h = 0;
  SDL_Vulkan_GetDrawableSize(sdl_window, &w, &h);
  return vk::Extent2D{static_cast<std::uint32_t>(std::max(w, 0)), static_cast<std::uint32_t>(std::max(h, 0))};
}

void SwapchainManager::recreate_swapchain() {
  vk::Extent2D size = window_pixel_size();
  for (;;) {
    const vk::SurfaceCapabilitiesKHR caps =
        query_swapchain_support(context->physical_device, context->surface).capabilities;
    const std::uint32_t clamped_w =
        std::clamp(size.width, caps.minImageExtent.width, caps.maxImageExtent.width);
    const std::uint32_t clamped_h =
        std::clamp(size.height, caps.minImageExtent.height, caps.maxImageExtent.height);
    if (clamped_w != 0 && clamped_h != 0) {
      break;
    }
    // A minimised window: nothing can be built until the surface has a size again. A
    // rebuild keeps the current swapchain and is retried later, but the first build must
    // produce one (the render pass and everything built on it need it), so it waits.
    if (swapchain) {
      return;
    }
    SDL_PollEvent(nullptr);
    SDL_Delay(10);
    size = window_pixel_size();
  }
  while (size.width == 0 || size.height == 0) {
    SDL_PollEvent(nullptr);
    SDL_Delay(1);
    size = window_pixel_size();
  }

  context->wait_idle();
  settings.extent = size;
  // A new swapchain's images are the application's to take.
  images_withheld_ = false;

  if (swapchain) {
    std::shared_ptr<Swapchain> previous(std::move(swapchain));
    swapchain = std::make_unique<Swapchain>(*context, settings, previous);
    ++generation;
    // A rebuild while frames run: nothing is built in its shadow.
    swapchain->submit_target_clear();
    const bool formats_changed = swapchain->color_format != previous->color_format ||
                                 swapchain->depth_format != previous->depth_format;
    previous.reset();
    if (formats_changed) {
      throw std::runtime_error("Swap chain image or depth format has changed");
    }
  } else {
    swapchain = std::make_unique<Swapchain>(*context, settings, nullptr);
    ++generation;
  }
}

void SwapchainManager::allocate_command_buffers() {
  // Only entries 0 and 1 are ever recorded, so exactly two are allocated: sizing the list by
  // the image count would leave entry 1 missing on a surface with a single image.
  vk::CommandBufferAllocateInfo info;
  info.commandPool = context->command_pool;
  info.level = vk::CommandBufferLevel::ePrimary;
  info.commandBufferCount = frames_in_flight;
  const std::vector<vk::CommandBuffer> buffers = context->device.allocateCommandBuffers(info);
  free_command_buffers();
  std::copy(buffers.begin(), buffers.end(), command_buffers.begin());
}

void SwapchainManager::free_command_buffers() {
  if (command_buffers[0]) {
    context->device.freeCommandBuffers(context->command_pool, command_buffers);
  }
  command_buffers.fill(vk::CommandBuffer{});
}

void SwapchainManager::begin_frame(vk::CommandBuffer& command_buffer) {
  // A window resized since the last present is rebuilt for before this frame is drawn: the frame's
  // layout already follows the new size, and an image of the old size would show it squeezed.
  if (resized && *resized) {
    *resized = 0;
    recreate_swapchain();
  }
  // The first build's clear, when the start-up has not submitted it yet.
  swapchain->submit_target_clear();
  acquire_and_begin(command_buffer);
}

bool SwapchainManager::present_plain_frame() {
  vk::CommandBuffer command_buffer;
  acquire_and_begin(command_buffer);
  if (!command_buffer) return false;
  swapchain->record_plain_frame(image_index, command_buffer);
  end_frame();
  return true;
}

void SwapchainManager::acquire_and_begin(vk::CommandBuffer& command_buffer) {
  const std::uint64_t timeout_ns = images_withheld_ ? 0 : acquire_timeout_ns;
  vk::Result result;
  try {
    result = swapchain->acquire_next_image(image_index, timeout_ns);
  } catch (const vk::OutOfDateKHRError&) {
    // Skip this frame; the fence stays signalled so the next call starts cleanly.
    recreate_swapchain();
    command_buffer = nullptr;
    return;
  }
  // No image in time: the frame goes undrawn, as a minimised window's. Nothing was signalled, so
  // nothing may wait on the frame slot's semaphore; its fence stays signalled and the slot does
  // not advance, and the next acquire uses both again.
  if (result == vk::Result::eTimeout || result == vk::Result::eNotReady) {
    images_withheld_ = true;
    command_buffer = nullptr;
    return;
  }
  images_withheld_ = false;
  if (result != vk::Result::eSuccess && result != vk::Result::eSuboptimalKHR) {
    throw vk::SystemError(vk::make_error_code(result), "Failed to acquire swap chain image");
  }
  command_buffer = command_buffers[frame_index];
  command_buffer.begin(vk::CommandBufferBeginInfo{});
}

void SwapchainManager::end_frame() {
  const vk::CommandBuffer command_buffer = command_buffers[frame_index];
  command_buffer.end();
  const vk::Result result = swapchain->submit_and_present(command_buffer, image_index);
  if (result == vk::Result::eErrorOutOfDateKHR || result == vk::Result::eSuboptimalKHR ||
      (resized && *resized)) {
    if (resized) {
      *resized = 0;
    }
    recreate_swapchain();
  } else if (result != vk::Result::eSuccess) {
    throw vk::SystemError(vk::make_error_code(result), "Failed to present swap chain image");
  }
  if (context->optional_features.memory_budget) {
    context->allocator->set_current_frame_index(frame_index);
  }
  frame_index = 1 - frame_index;
}

bool SwapchainManager::frames_finished() const { return !swapchain || swapchain->frames_finished(); }

} // namespace tvl
