// The program's one SDL window with Vulkan support: placement from the display settings, metrics
// written back into them, full-screen switching and the Vulkan surface.
#pragma once

#include <SDL2/SDL.h>
#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <functional>
#include <string>

#include "render/display_info.hpp"
#include "core/settings_codecs.hpp"

namespace tvl {

class Config;

// The window events the window reacts to, in SDL3's terms.
enum class WindowEvent {
  moved,
  resized,
  pixel_size_changed,
  focus_gained,
  focus_lost,
  minimized,
  restored,
  display_changed,
  display_scale_changed,
  other,
};

// Holds the process's use of the Vulkan loader (libvulkan.so.1 through SDL) for a window's life.
class VulkanLoaderUse {
public:
  VulkanLoaderUse();
  ~VulkanLoaderUse();
  VulkanLoaderUse(const VulkanLoaderUse&) = delete;
  VulkanLoaderUse& operator=(const VulkanLoaderUse&) = delete;

  PFN_vkGetInstanceProcAddr get_instance_proc_addr = nullptr;
};

class Window;

// Called whenever the window's layout may have changed (created, pixel size or mode changed), so
// that what is laid out over the window (the game HUD) follows it.
using WindowLayoutCallback = std::function<void(const Window& window)>;

class Window {
public:
  // Loads the Vulkan loader and its global entry points into the Vulkan-Hpp dispatcher, places
  // and creates the window. Raises std::runtime_error when that cannot be done. on_layout is
  // called once the window stands, and after every change of layout.
  Window(Config* config, std::string title, WindowLayoutCallback on_layout = {});
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  VkSurfaceKHR create_vulkan_surface(VkInstance instance);
  // Alt+Enter: windowed to borderless full screen, either full-screen mode to windowed.
  void toggle_fullscreen();
  // Applies the display record after the display settings page has written it; d is the
  // display the user chose.
  void apply_display_config(DisplayId d);

  void enumerate_displays();
  bool validate_display_config(DisplayMode& fullscreen_mode);
  void resolve_display_config(DisplayMode& fullscreen_mode);
  const DisplayInfo& display_info(DisplayId id) const;

  void sync();
  void refresh_metrics();
  // Reports the layout to the callback the window was given.
  void update_layout();
  void set_decorated(bool on);
  void set_fullscreen(bool on);
  void set_fullscreen_mode(const DisplayInfo& info, WindowMode m, bool use_configured_resolution);
  void set_size(std::int32_t w, std::int32_t h);
  void move_to_display(DisplayId d);

  // What the event watch does with one of the window's events (data1, data2 as SDL gives them).
  void handle_window_event(WindowEvent event, std::int32_t data1, std::int32_t data2);
  void handle_display_event(std::uint32_t sdl_display_event);

  // The Vulkan loader's vkGetInstanceProcAddr, for the Vulkan context.
  PFN_vkGetInstanceProcAddr vulkan_get_instance_proc_addr() const { return loader_.get_instance_proc_addr; }

  // Everything below is used on the main thread only: SDL runs the event watch inside the
  // main loop's event pump.
  Config* config;
  std::string title;
  // May hold SDL's encoded centred-on-display value.
  WindowPoint position{};
  WindowSize size{};
  WindowSize pixel_size{};
  float display_scale = 1.0f;
  DisplayId display_id = 0;
  RefreshRatio refresh_rate{};
  float pixel_density = 1.0f;
  WindowMode mode = WindowMode::windowed;
  // Set here, cleared by the frame manager after it rebuilt the swapchain.
  std::uint8_t resized = 0;
  // Set while the window changes its own mode, display or size; events are ignored meanwhile.
  std::uint8_t changing = 0;
  std::uint8_t focused = 1;
  // Set here, cleared by the main loop's focus-dependent volume.
  std::uint8_t focus_changed = 0;
  // Minimised by the window system: there is nothing to draw on until it is restored.
  std::uint8_t minimised = 0;
  std::uint8_t created_fullscreen = 0;
  SDL_Window* sdl_window = nullptr;
  DisplayMap displays;

private:
  static int event_watch(void* user_data, SDL_Event* event);
  WindowPlacement placement() const;
  void take_placement(const WindowPlacement& p);
  void read_back_display();
  void restore_windowed_size();
  void leave_fullscreen(const DisplayInfo& i);
  void finish_mode_change();

  VulkanLoaderUse loader_;
  WindowLayoutCallback on_layout_;
  // SDL2 keeps exclusive and desktop full screen as two flags; this remembers which one the
  // last full-screen mode asked for.
  bool fullscreen_exclusive_ = false;
  bool watching_ = false;
  // The size the window had before it last went full screen from windowed.
  WindowSize windowed_size_{};
};

} // namespace tvl
