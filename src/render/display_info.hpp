// The displays SDL reports, their full-screen modes, and the checks that turn the configured
// display settings into a window placement.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/settings_codecs.hpp"
#include "platform/sdl_display.hpp"

namespace tvl {

struct DisplaySettings;

struct WindowPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const WindowPoint&, const WindowPoint&) = default;
};

struct WindowSize {
  std::int32_t w = 0;
  std::int32_t h = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

struct RefreshRatio {
  std::int32_t numerator = 0;
  std::int32_t denominator = 0;
  friend bool operator==(const RefreshRatio&, const RefreshRatio&) = default;
};

class DisplayInfo {
public:
  DisplayInfo() = default;
  // Reads everything SDL reports about the display; what SDL cannot report stays zero.
  explicit DisplayInfo(DisplayId id);

  DisplayId id = 0;
  // The full-screen modes do not all share one pixel density.
  std::uint8_t mixed_densities = 0;
  std::string name;
  SDL_Rect bounds{};
  SDL_Rect usable_bounds{};
  DisplayMode desktop_mode{};
  DisplayMode current_mode{};
  std::vector<DisplayMode> fullscreen_modes;
  // What a window created full screen gets when it leaves full screen.
  WindowSize default_window_size{};
};

using DisplayMap = std::unordered_map<DisplayId, DisplayInfo>;

// Where and how the window is to be created, as worked out from the display settings.
struct WindowPlacement {
  DisplayId display_id = 0;
  WindowPoint position{};
  WindowSize size{};
  WindowMode mode = WindowMode::windowed;
  RefreshRatio refresh_rate{};
  float pixel_density = 1.0f;
};

// Store a window position or size into the display record: setting its set flag, and marking
// the record changed when the flag or a value changes.
void store_position(DisplaySettings& record, WindowPoint position);
void store_size(DisplaySettings& record, WindowSize size);

// "<id>: <SDL name>", with "Unknown Display" when SDL has none and "Generic Display" for a name
// shorter than two characters.
std::string display_label(DisplayId id, const char* sdl_name);

// The first mode of the display's density that fits strictly inside the usable area; without
// one, the usable area itself, so a window leaving full screen always fits on its display.
WindowSize default_window_size_for(const DisplayInfo& info);

// "60Hz", "59.94Hz"; a zero denominator gives "0Hz".
std::string refresh_rate_label(std::int32_t numerator, std::int32_t denominator);

// The smallest mode at least width x height, preferring the nearest aspect ratio, then the
// nearest refresh rate (the highest when none is asked for); modes denser than 1 only when
// pixel_density asks for high density. Logs a warning when nothing fits.
bool closest_fullscreen_mode(const std::vector<DisplayMode>& modes, std::int32_t width, std::int32_t height,
                             RefreshRatio refresh, float pixel_density, DisplayMode& out);
bool closest_fullscreen_mode(DisplayId id, std::int32_t width, std::int32_t height, RefreshRatio refresh,
                             float pixel_density, DisplayMode& out);

// The display of that id, else the first one in the map (which must not be empty).
const DisplayInfo& display_info(const DisplayMap& displays, DisplayId id);
// The display whose bounds start at the origin, else the lowest id; 0 for an empty map.
DisplayId primary_display(const DisplayMap& displays);
// The display whose bounds hold the point; 0 when none does.
DisplayId display_at_point(const DisplayMap& displays, std::int32_t x, std::int32_t y);

// Checks the configured display, position, size and mode against the displays; corrections are
// logged and written back into the record. False (nothing changed) when there is no configured
// size or no display. fullscreen_mode receives the mode to use for exclusive full screen.
bool validate_display_config(const DisplayMap& displays, DisplaySettings& record, WindowPlacement& placement,
                             DisplayMode& fullscreen_mode);
// Derives a placement from the primary display and writes it into the record.
void resolve_display_config(const DisplayMap& displays, DisplaySettings& record, WindowPlacement& placement,
                            DisplayMode& fullscreen_mode);

} // namespace tvl
