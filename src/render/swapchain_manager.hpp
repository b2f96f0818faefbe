// SwapchainManager: owns the current swapchain, paces two frames in flight and rebuilds the
// swapchain when the surface changes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include <vulkan/vulkan.hpp>

#include "render/swapchain.hpp"
#include "render/swapchain_settings.hpp"

struct SDL_Window;

namespace tvl {

class Config;
class VulkanContext;
class Window;
struct DisplaySettings;

inline constexpr std::uint32_t frames_in_flight = 2;

class SwapchainManager {
public:
  // sdl_window gives the pixel size; resized is the window's resized flag, cleared here when a
  // frame's start or a present rebuilds the swapchain. The display record's msaa_samples is fitted to the
  // device (and written back, marked changed, when it had to be lowered).
  // The first swapchain's clear of its targets waits for submit_target_clear (see Swapchain), at
  // the latest for the first begin_frame; a rebuild submits its own at once.
  SwapchainManager(SDL_Window* sdl_window, std::uint8_t* resized, VulkanContext& context,
                   DisplaySettings& display);
  // The program's window and configuration.
  SwapchainManager(Window& window, VulkanContext& context, Config& config);
  ~SwapchainManager();
  SwapchainManager(const SwapchainManager&) = delete;
  SwapchainManager& operator=(const SwapchainManager&) = delete;

  // Acquires the next image and begins this frame's command buffer; writes a null handle when
  // the frame must be skipped (the swapchain was out of date and has been rebuilt, or no image
  // came in time).
  void begin_frame(vk::CommandBuffer& command_buffer);
  // Ends, submits and presents the frame begun last, rebuilds when needed, advances frame_index.
  void end_frame();
  // Acquires, clears and presents an image: a frame of the clear colour alone, before anything
  // else is queued (the start-up's). False when there was nothing to show on.
  bool present_plain_frame();
  void recreate_swapchain();
  // Whether the GPU has finished every frame submitted so far; never waits.
  bool frames_finished() const;
  void apply_sample_count_setting(DisplaySettings& display);

  SDL_Window* sdl_window = nullptr;
  std::uint8_t* resized = nullptr;
  VulkanContext* context = nullptr;
  SwapchainSettings settings;
  std::unique_ptr<Swapchain> swapchain;
  // Exactly one per frame in flight, whatever the surface's image count.
  std::array<vk::CommandBuffer, frames_in_flight> command_buffers{};
  std::uint32_t image_index = 0;
  std::uint32_t frame_index = 0;
  // Counts the swapchains built: a picture kept from one is not shown on another.
  std::uint64_t generation = 0;

  // How long a frame waits for the window system's next image before it goes undrawn: a window
  // system that keeps its images (a window unmapped while a frame was drawn) holds no frame, and
  // so no game, for longer. Half a second: far longer than a display's frame, and short enough
  // that a race's cars, between two of the game's frames, stay within the distances its checks
  // allow.
  static constexpr std::uint64_t acquire_timeout_ns = 500'000'000;
  // The last frame found no image in time; the frames after it only look for one until one comes.
  bool images_withheld() const { return images_withheld_; }

private:
  // Acquires the next image and begins the frame slot's command buffer; a null one when the
  // surface is out of date (the swapchain is rebuilt and the frame skipped) or no image came.
  void acquire_and_begin(vk::CommandBuffer& command_buffer);
  void allocate_command_buffers();
  void free_command_buffers();
  vk::Extent2D window_pixel_size() const;

  // Set when an acquire timed out: until an image comes, frames only look for one, so that the
  // undrawn frames keep their pace.
  bool images_withheld_ = false;
};

} // namespace tvl
