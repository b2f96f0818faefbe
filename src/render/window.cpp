// The SDL window: creation from the display settings, event watch, mode switching and surface.
#include "render/window.hpp"

#include <SDL2/SDL_vulkan.h>

#include <stdexcept>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <vulkan/vulkan.hpp>

#include "core/config.hpp"

namespace tvl {

// Loads the Vulkan loader through SDL, opens the SDL window from the display settings, and keeps
// the window's fields and those settings in step with what SDL reports. Changes from outside
// arrive through event_watch, which translates SDL2 events for handle_window_event. Deliberate
// changes go through toggle_fullscreen or apply_display_config; these set changing so that the
// move, size and focus events they cause are dropped, and finish_mode_change then reads the real
// state back. The loader is held before the window is made and released after it is destroyed, and
// a surface can be made in between.
VulkanLoaderUse::VulkanLoaderUse() {
  // SDL loads libvulkan.so.1 and keeps it for the surface calls; each use is counted.
  if (SDL_Vulkan_LoadLibrary(nullptr) != 0) throw std::runtime_error("Failed to load vulkan library!");
  get_instance_proc_addr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(SDL_Vulkan_GetVkGetInstanceProcAddr());
  if (!get_instance_proc_addr) {
    // A constructor that throws gets no destructor call, so the load counted above has to be given
    // back here.
    SDL_Vulkan_UnloadLibrary();
    throw std::runtime_error("Failed to load vulkan library!");
  }
  // The global entry points (vkCreateInstance and the enumerations) come with it.
  VULKAN_HPP_DEFAULT_DISPATCHER.init(get_instance_proc_addr);
}

// As a member of Window this runs after the body of ~Window, so the loader is still held while SDL
// destroys the Vulkan window.
VulkanLoaderUse::~VulkanLoaderUse() { SDL_Vulkan_UnloadLibrary(); }

// The loader_ member is built before this body runs, so a failed load throws before any window
// exists. The settings are tried as they stand first; resolve_display_config picks a placement
// when they do not validate. fullscreen_mode matters later only for exclusive full screen.
Window::Window(Config* config_, std::string title_, WindowLayoutCallback on_layout)
    : config(config_), title(std::move(title_)), on_layout_(std::move(on_layout)) {
  enumerate_displays();
  DisplayMode fullscreen_mode{};
  if (!validate_display_config(fullscreen_mode)) resolve_display_config(fullscreen_mode);

  spdlog::info("SDL: Creating window with Vulkan support...");
  Uint32 flags = SDL_WINDOW_VULKAN | SDL_WINDOW_ALLOW_HIGHDPI;
  if (mode == WindowMode::windowed) {
    flags |= SDL_WINDOW_RESIZABLE;
    created_fullscreen = 0;
  } else {
    flags |= SDL_WINDOW_BORDERLESS |
             (mode == WindowMode::full_screen ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP);
    // set_fullscreen reads this flag, so it has to match the flag the window is created with.
    fullscreen_exclusive_ = mode == WindowMode::full_screen;
    created_fullscreen = 1;
  }
  sdl_window = SDL_CreateWindow(title.c_str(), position.x, position.y, size.w, size.h, flags);
  if (!sdl_window)
    throw std::runtime_error(fmt::format("SDL: Failed to create window: {}", platform::sdl_error()));
  spdlog::info("SDL: Successfully created window with Vulkan support");

  // The exclusive mode can only be given to a window that exists, hence after creation. A failure
  // is logged and the window is kept.
  if (mode == WindowMode::full_screen) {
    const SDL_DisplayMode sdl_mode = platform::to_sdl_mode(fullscreen_mode);
    if (SDL_SetWindowDisplayMode(sdl_window, &sdl_mode) != 0)
      spdlog::error("SDL: Failed to set full screen display mode: {}", platform::sdl_error());
  }

  // Pump first, then measure: position may still hold SDL's encoded centred value, and
  // refresh_metrics replaces it with real coordinates. The watch is added after this, so events
  // pumped here do not reach the handlers and the metrics are read directly instead.
  sync();
  refresh_metrics();
  update_layout();

  // SDL2 cannot refuse an event watch, so the failure message of the original design never shows.
  SDL_AddEventWatch(&Window::event_watch, this);
  // Tells the destructor that there is a watch to remove.
  watching_ = true;
}

// The watch goes first because it holds a pointer to this object and would otherwise be called
// with it during or after destruction.
Window::~Window() {
  if (sdl_window) {
    if (watching_) SDL_DelEventWatch(&Window::event_watch, this);
    SDL_DestroyWindow(sdl_window);
    sdl_window = nullptr;
  }
}

WindowPlacement Window::placement() const {
  // The values are matched by position, so their order must follow the members of WindowPlacement.
  return {display_id, position, size, mode, refresh_rate, pixel_density};
}

void Window::take_placement(const WindowPlacement& p) {
  display_id = p.display_id;
  position = p.position;
  size = p.size;
  mode = p.mode;
  refresh_rate = p.refresh_rate;
  pixel_density = p.pixel_density;
}

void Window::enumerate_displays() {
  std::vector<DisplayId> ids;
  if (!platform::display_ids(ids)) {
    spdlog::error("SDL: Error determining number of displays: {}", platform::sdl_error());
    // Returning before the clear keeps the previous displays when SDL cannot list them.
    return;
  }
  displays.clear();
  for (DisplayId id : ids) displays.emplace(id, DisplayInfo(id));
}

// Works on a copy of the placement and takes it over only on success, so a failed check leaves the
// window's fields as they were.
bool Window::validate_display_config(DisplayMode& fullscreen_mode) {
  WindowPlacement p = placement();
  const bool valid = tvl::validate_display_config(displays, config->display, p, fullscreen_mode);
  if (valid) take_placement(p);
  return valid;
}

void Window::resolve_display_config(DisplayMode& fullscreen_mode) {
  WindowPlacement p = placement();
  tvl::resolve_display_config(displays, config->display, p, fullscreen_mode);
  take_placement(p);
}

const DisplayInfo& Window::display_info(DisplayId id) const { return tvl::display_info(displays, id); }

void Window::sync() {
  // SDL2 has no SDL_SyncWindow; its X11 calls already wait briefly for the window manager, and
  // pumping takes in whatever the server has answered so far. It cannot time out.
  SDL_PumpEvents();
}

void Window::refresh_metrics() {
  auto& r = config->display;
  int x = 0, y = 0;
  SDL_GetWindowPosition(sdl_window, &x, &y);
  position = {x, y};
  store_position(r, position);

  int w = 0, h = 0;
  SDL_GetWindowSize(sdl_window, &w, &h);
  // A zero size is not taken over; the last known size stays, in the field and in the settings.
  if (w > 0 && h > 0) {
    size = {w, h};
    store_size(r, size);
  }

  int pw = 0, ph = 0;
  SDL_Vulkan_GetDrawableSize(sdl_window, &pw, &ph);
  if (pw > 0 && ph > 0) pixel_size = {pw, ph};

  // Drawable pixels per window unit, by width: a drawable 2560 wide over a window 1280 wide gives
  // 2.0. 0.0 stands for unknown and leaves the previous density in place.
  const float d =
      size.w > 0 && pixel_size.w > 0 ? static_cast<float>(pixel_size.w) / static_cast<float>(size.w) : 0.0f;
  if (d != 0.0f) {
    pixel_density = d;
    // The record is marked changed only when the density differs from the stored one.
    if (r.pixel_density != d) {
      r.pixel_density = d;
      r.changed = 1;
    }
  }

  const float s = platform::display_content_scale(platform::window_display(sdl_window));
  if (s != 0.0f) display_scale = s;
}

void Window::read_back_display() {
  // The display-changed events of our own move arrive while changing is set and are dropped,
  // so the window asks where it ended up; later Alt+Enter and applies then use that display.
  if (const DisplayId d = platform::window_display(sdl_window); d != 0) display_id = d;
}

void Window::update_layout() {
  if (on_layout_) on_layout_(*this);
}

int Window::event_watch(void* user_data, SDL_Event* event) {
  auto* self = static_cast<Window*>(user_data);
  // Display events belong to no window, so they are handled before the window check below.
  if (event->type == SDL_DISPLAYEVENT) {
    self->handle_display_event(event->display.event);
    return 0;
  }
  // An event watch sees the events of every SDL window in the process, so others are filtered out
  // by ID. SDL ignores the value a watch returns.
  if (event->type != SDL_WINDOWEVENT || !self->sdl_window ||
      event->window.windowID != SDL_GetWindowID(self->sdl_window))
    return 0;

  const auto& e = event->window;
  switch (e.event) {
    case SDL_WINDOWEVENT_MOVED: self->handle_window_event(WindowEvent::moved, e.data1, e.data2); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      // SDL2 reports one size event for every cause and none for the drawable; the drawable
      // size is read here so a pixel-size change is noticed the same way.
      self->handle_window_event(WindowEvent::resized, e.data1, e.data2);
      // The resized event goes first, so size is already new when the pixel size event runs the
      // layout callback.
      int pw = 0, ph = 0;
      SDL_Vulkan_GetDrawableSize(self->sdl_window, &pw, &ph);
      self->handle_window_event(WindowEvent::pixel_size_changed, pw, ph);
      break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED: self->handle_window_event(WindowEvent::focus_gained, 0, 0); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: self->handle_window_event(WindowEvent::focus_lost, 0, 0); break;
    case SDL_WINDOWEVENT_MINIMIZED: self->handle_window_event(WindowEvent::minimized, 0, 0); break;
    // A window restored to its maximised size reports both.
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: self->handle_window_event(WindowEvent::restored, 0, 0); break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      // SDL2 gives a display index here, while the window keeps display IDs, so it is converted
      // before it is passed on.
      self->handle_window_event(WindowEvent::display_changed,
                                static_cast<std::int32_t>(platform::display_id_from_index(e.data1)), 0);
      break;
    default: break;
  }
  return 0;
}

void Window::handle_display_event(std::uint32_t sdl_display_event) {
  switch (sdl_display_event) {
    case SDL_DISPLAYEVENT_ORIENTATION:
    case SDL_DISPLAYEVENT_CONNECTED:
    case SDL_DISPLAYEVENT_DISCONNECTED: enumerate_displays(); break;
    default: break;
  }
}

void Window::handle_window_event(WindowEvent event, std::int32_t data1, std::int32_t data2) {
  // The window system's state, also while the window changes its own mode: a change of its own
  // that it missed would leave the program drawing nothing.
  if (event == WindowEvent::minimized || event == WindowEvent::restored) {
    minimised = event == WindowEvent::minimized ? 1 : 0;
    return;
  }
  // Mode changes pump events in sync, and the sizes seen halfway through would otherwise be stored
  // in the settings. finish_mode_change reads the final values instead.
  if (changing) return;
  auto& r = config->display;
  switch (event) {
    case WindowEvent::moved:
      // Comparing first means a repeated event does not touch the settings. The size cases do the
      // same, so a repeat does not ask for a swapchain rebuild either.
      if (WindowPoint{data1, data2} != position) {
        position = {data1, data2};
        store_position(r, position);
      }
      break;
    case WindowEvent::resized:
      if (WindowSize{data1, data2} != size) {
        size = {data1, data2};
        resized = 1;
        store_size(r, size);
      }
      break;
    case WindowEvent::pixel_size_changed:
      if (WindowSize{data1, data2} != pixel_size) {
        pixel_size = {data1, data2};
        resized = 1;
        update_layout();
      }
      break;
    case WindowEvent::focus_gained:
      focused = 1;
      focus_changed = 1;
      break;
    case WindowEvent::focus_lost:
      focused = 0;
      focus_changed = 1;
      break;
    case WindowEvent::display_changed: display_id = static_cast<DisplayId>(data1); break;
    case WindowEvent::display_scale_changed: {
      const float s = platform::display_content_scale(display_id);
      if (s != display_scale) display_scale = s;
      break;
    }
    case WindowEvent::minimized:
    // Both of these have already returned above; they are listed to complete the switch.
    case WindowEvent::restored:
    case WindowEvent::other: break;
  }
}

void Window::set_decorated(bool on) {
  // SDL2 does not change the border or resizability of a full-screen window, so callers do this
  // before entering full screen or after leaving it.
  SDL_SetWindowResizable(sdl_window, on ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowBordered(sdl_window, on ? SDL_TRUE : SDL_FALSE);
}

// Entering depends on fullscreen_exclusive_, which must be set beforehand; leaving passes 0
// whichever kind was active.
void Window::set_fullscreen(bool on) {
  const Uint32 flags =
      on ? (fullscreen_exclusive_ ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP) : 0;
  if (SDL_SetWindowFullscreen(sdl_window, flags) != 0)
    spdlog::error("SDL: Failed to set window to full screen: {}", platform::sdl_error());
  sync();
}

void Window::set_size(std::int32_t w, std::int32_t h) {
  if (w <= 0 || h <= 0)
    spdlog::error("SDL: Failed to change window size: {}", fmt::format("invalid size {}x{}", w, h));
  else
    SDL_SetWindowSize(sdl_window, w, h);
  sync();
}

void Window::move_to_display(DisplayId d) {
  // An ID without a display gives a negative index; the upper bound catches an index beyond the
  // displays SDL has now.
  if (platform::display_index(d) < 0 || platform::display_index(d) >= SDL_GetNumVideoDisplays()) {
    spdlog::error("SDL: Failed to set window position: {}", fmt::format("no display {}", d));
    return;
  }
  // One encoded value serves both axes: SDL reads the display from it and works out the centred x
  // and y itself.
  const std::int32_t centred = platform::centred_on_display(d);
  SDL_SetWindowPosition(sdl_window, centred, centred);
  sync();
}

// For exclusive full screen the mode is the one closest to the configured size and refresh rate,
// or the desktop mode. Both early returns come before fullscreen_exclusive_ or SDL is touched, so
// the window then stays as it was. Borderless needs no mode, as it takes the desktop's.
void Window::set_fullscreen_mode(const DisplayInfo& info, WindowMode m, bool use_configured_resolution) {
  const auto& r = config->display;
  DisplayMode chosen{};
  if (m == WindowMode::full_screen) {
    if (use_configured_resolution) {
      if (r.size_set != 1) {
        spdlog::error("Attempted to set full-screen mode without a known resolution being set. Should never "
                      "happen.");
        return;
      }
      const RefreshRatio ratio{static_cast<std::int32_t>(r.refresh_rate_numerator),
                               static_cast<std::int32_t>(r.refresh_rate_denominator)};
      if (!closest_fullscreen_mode(info.fullscreen_modes, r.width, r.height, ratio, r.pixel_density, chosen))
        return;
    } else {
      chosen = info.desktop_mode;
    }
    fullscreen_exclusive_ = true;
    const SDL_DisplayMode sdl_mode = platform::to_sdl_mode(chosen);
    // Set before set_fullscreen below, because SDL uses the window's display mode when it enters
    // exclusive full screen.
    if (SDL_SetWindowDisplayMode(sdl_window, &sdl_mode) != 0)
      spdlog::error("SDL: Failed to set full screen display mode: {}", platform::sdl_error());
  } else {
    fullscreen_exclusive_ = false;
  }
  set_fullscreen(true);
}

void Window::restore_windowed_size() {
  // SDL3 puts a window back to its windowed size when it leaves full screen; SDL2 leaves that
  // to the window manager, and without one the window would keep the full-screen size.
  if (windowed_size_.w > 0 && windowed_size_.h > 0) set_size(windowed_size_.w, windowed_size_.h);
}

void Window::toggle_fullscreen() {
  changing = 1;
  const DisplayInfo& i = display_info(display_id);
  const bool was_windowed = mode == WindowMode::windowed;
  if (was_windowed) {
    // Recorded before anything changes, since refresh_metrics later overwrites size with the
    // full-screen one. A window created at 1280x720 that goes borderless on a 1920x1080 display
    // gets 1280x720 back on the next toggle.
    windowed_size_ = size;
    set_decorated(false);
    set_fullscreen_mode(i, WindowMode::full_screen_borderless, false);
  } else {
    leave_fullscreen(i);
  }
  mode = was_windowed ? WindowMode::full_screen_borderless : WindowMode::windowed;
  if (config->display.mode != mode) {
    config->display.mode = mode;
    config->display.changed = 1;
  }
  finish_mode_change();
}

// Back to a decorated window: the display's default size for a window made full screen, else the
// size it had before.
void Window::leave_fullscreen(const DisplayInfo& i) {
  // Full screen has to end first: SDL2 ignores border changes while it lasts, and a size set then
  // would not simply resize the window.
  set_fullscreen(false);
  set_decorated(true);
  if (created_fullscreen == 1)
    set_size(i.default_window_size.w, i.default_window_size.h);
  else
    restore_windowed_size();
}

// After any change of mode: new metrics, the display written back, and the layout redone.
void Window::finish_mode_change() {
  refresh_metrics();
  read_back_display();
  // The size events of the change were dropped, so the flag is raised here to have the swapchain
  // rebuilt. changing is cleared last, so the layout callback still runs under its protection.
  resized = 1;
  update_layout();
  changing = 0;
}

// Old and wanted state are copied first, because the steps below compare them after the window has
// begun to change. Four cases follow, by whether the window is full screen now and whether it
// should be. In each, a move happens only when d differs from the current display.
void Window::apply_display_config(DisplayId d) {
  changing = 1;
  const WindowMode c = mode;
  const WindowMode w = config->display.mode;
  const DisplayId o = display_id;
  const DisplayInfo& i = display_info(d);
  const bool c_full = c != WindowMode::windowed;
  const bool w_full = w != WindowMode::windowed;

  if (c_full && !w_full) {
    leave_fullscreen(i);
    if (d != o) {
      sync();
      move_to_display(d);
    }
  } else if (c_full && w_full) {
    // Exclusive full screen is left before the move and entered again with the newly configured
    // mode; borderless goes straight on.
    if (c == WindowMode::full_screen) set_fullscreen(false);
    if (d != o) move_to_display(d);
    set_fullscreen_mode(i, w, true);
  } else if (!c_full && w_full) {
    windowed_size_ = size;
    set_decorated(false);
    if (d != o) move_to_display(d);
    set_fullscreen_mode(i, w, true);
  } else {
    if (d != o) move_to_display(d);
    // The configured size is applied after the move, and only if the settings hold one.
    if (config->display.size_set == 1) set_size(config->display.width, config->display.height);
  }

  // Set before finish_mode_change, so the layout callback sees the new mode.
  mode = w;
  finish_mode_change();
}

// The instance must have been created with the extensions SDL asks for. The window keeps no copy
// of the surface: the caller owns it and must destroy it before the instance.
VkSurfaceKHR Window::create_vulkan_surface(VkInstance instance) {
  spdlog::info("SDL: Creating render surface for Vulkan...");
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  if (!SDL_Vulkan_CreateSurface(sdl_window, instance, &surface))
    throw std::runtime_error(
        fmt::format("SDL: Failed to create surface for Vulkan: {}", platform::sdl_error()));
  spdlog::info("SDL: Successfully created render surface for Vulkan");
  return surface;
}

} // namespace tvl
