// Display queries in the shape the program uses (display ids with 0 for none, display modes with
// pixel density and refresh ratio), answered by SDL2, which numbers displays by index from 0.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tvl {

using DisplayId = std::uint32_t;

struct DisplayMode {
  DisplayId display_id = 0;
  std::uint32_t format = 0;
  std::int32_t w = 0;
  std::int32_t h = 0;
  float pixel_density = 0.0f;
  float refresh_rate = 0.0f;
  std::int32_t refresh_rate_numerator = 0;
  std::int32_t refresh_rate_denominator = 0;
  void* internal = nullptr;
};

} // namespace tvl

namespace tvl::platform {

inline DisplayId display_id_from_index(int index) {
  return index < 0 ? 0 : static_cast<DisplayId>(index) + 1;
}
inline int display_index(DisplayId id) { return static_cast<int>(id) - 1; }

// SDL's encoded "centred on this display" window coordinate.
std::int32_t centred_on_display(DisplayId id);

// False (SDL's error text is then set) when SDL cannot list the displays.
bool display_ids(std::vector<DisplayId>& out);
// Null when SDL has no name for the display.
const char* display_name(DisplayId id);
bool display_bounds(DisplayId id, SDL_Rect& out);
bool display_usable_bounds(DisplayId id, SDL_Rect& out);
bool desktop_display_mode(DisplayId id, DisplayMode& out);
bool current_display_mode(DisplayId id, DisplayMode& out);
// In SDL's order (largest first); false when SDL cannot list them.
bool fullscreen_display_modes(DisplayId id, std::vector<DisplayMode>& out);
DisplayId window_display(SDL_Window* window);

DisplayMode from_sdl_mode(DisplayId id, const SDL_DisplayMode& mode);
SDL_DisplayMode to_sdl_mode(const DisplayMode& mode);

// The interface scale the desktop asks for: GDK_SCALE when set to 1..4, else 1.
float display_content_scale(DisplayId id);

std::string sdl_error();

} // namespace tvl::platform
