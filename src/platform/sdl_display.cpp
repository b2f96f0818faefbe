// SDL2 answers to the program's display queries.
#include "platform/sdl_display.hpp"

#include <cstdlib>

namespace tvl::platform {

std::int32_t centred_on_display(DisplayId id) {
  const int index = display_index(id);
  // Id 0 gives index -1, whose set bits would overwrite the marker bits the macro combines with
  // the index, so it falls back to the first display.
  return static_cast<std::int32_t>(SDL_WINDOWPOS_CENTERED_DISPLAY(index < 0 ? 0 : index));
}

bool display_ids(std::vector<DisplayId>& out) {
  const int count = SDL_GetNumVideoDisplays();
  if (count < 1) {
    // SDL sets its error text only for a negative count; zero displays is a valid answer to it, so
    // the text is set here.
    if (count == 0) SDL_SetError("No displays");
    return false;
  }
  // Cleared only once the count is known to be good, so a failure leaves the caller's list as it
  // was.
  out.clear();
  for (int i = 0; i < count; ++i) out.push_back(display_id_from_index(i));
  return true;
}

const char* display_name(DisplayId id) { return SDL_GetDisplayName(display_index(id)); }

bool display_bounds(DisplayId id, SDL_Rect& out) {
  return SDL_GetDisplayBounds(display_index(id), &out) == 0;
}

bool display_usable_bounds(DisplayId id, SDL_Rect& out) {
  return SDL_GetDisplayUsableBounds(display_index(id), &out) == 0;
}

DisplayMode from_sdl_mode(DisplayId id, const SDL_DisplayMode& mode) {
  DisplayMode m;
  m.display_id = id;
  m.format = mode.format;
  m.w = mode.w;
  m.h = mode.h;
  // SDL2 on this platform reports modes in pixels one-to-one with screen coordinates.
  m.pixel_density = 1.0f;
  m.refresh_rate = static_cast<float>(mode.refresh_rate);
  m.refresh_rate_numerator = mode.refresh_rate;
  // A rate of 0 becomes 0/0, which to_sdl_mode turns back into 0.
  m.refresh_rate_denominator = mode.refresh_rate > 0 ? 1 : 0;
  m.internal = mode.driverdata;
  return m;
}

SDL_DisplayMode to_sdl_mode(const DisplayMode& mode) {
  SDL_DisplayMode m{};
  m.format = mode.format;
  m.w = mode.w;
  m.h = mode.h;
  // Rounds to the nearest whole hertz: 60000/1001 gives (60000 + 500) / 1001 = 60, where plain
  // division would give 59. A denominator of 0 yields 0 instead of dividing.
  m.refresh_rate =
      mode.refresh_rate_denominator > 0
          ? (mode.refresh_rate_numerator + mode.refresh_rate_denominator / 2) / mode.refresh_rate_denominator
          : 0;
  m.driverdata = mode.internal;
  return m;
}

bool desktop_display_mode(DisplayId id, DisplayMode& out) {
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(display_index(id), &mode) != 0) return false;
  out = from_sdl_mode(id, mode);
  return true;
}

bool current_display_mode(DisplayId id, DisplayMode& out) {
  SDL_DisplayMode mode{};
  if (SDL_GetCurrentDisplayMode(display_index(id), &mode) != 0) return false;
  out = from_sdl_mode(id, mode);
  return true;
}

bool fullscreen_display_modes(DisplayId id, std::vector<DisplayMode>& out) {
  const int index = display_index(id);
  const int count = SDL_GetNumDisplayModes(index);
  if (count < 0) return false;
  out.clear();
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode{};
    // A mode SDL cannot read is skipped, so the list can be shorter than count.
    if (SDL_GetDisplayMode(index, i, &mode) == 0) out.push_back(from_sdl_mode(id, mode));
  }
  return true;
}

DisplayId window_display(SDL_Window* window) {
  // A negative index from SDL becomes id 0.
  return display_id_from_index(SDL_GetWindowDisplayIndex(window));
}

float display_content_scale(DisplayId) {
  if (const char* text = std::getenv("GDK_SCALE")) {
    const float scale = std::strtof(text, nullptr);
    // Out-of-range values are ignored, not clamped: 5 gives 1, as does text without a leading
    // number, which strtof reads as 0.
    if (scale >= 1.0f && scale <= 4.0f) return scale;
  }
  return 1.0f;
}

std::string sdl_error() { return SDL_GetError(); }

} // namespace tvl::platform
