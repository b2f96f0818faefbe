// Display descriptions, full-screen mode search and the validation of the configured display.
#include "render/display_info.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/settings_records.hpp"

namespace tvl {

namespace {

// Works out where and how the window opens, from what SDL reports about the displays and from the
// settings record, and corrects the record to match. A DisplayInfo is filled once by its
// constructor; the functions below then read only the map of them, apart from the
// closest_fullscreen_mode overload that queries SDL by id. validate_display_config keeps as much
// of the configured record as the displays allow and returns false when there is nothing to check,
// while resolve_display_config derives position, size and rate from the display alone. Both pass
// corrections through the store functions, which raise the record's changed flag on a real
// difference.
std::string_view mode_label(WindowMode mode) {
  const auto value = static_cast<std::uint32_t>(mode);
  // The mode comes from the settings record and may lie outside the enum, so only 0 to 2 reach
  // window_mode_name.
  return value <= 2 ? window_mode_name(mode) : std::string_view("unknown");
}

// A ratio with a part of zero or less gives 0, which closest_fullscreen_mode reads as no wanted
// rate. This also avoids the division by zero.
float refresh_of(RefreshRatio r) {
  return r.numerator > 0 && r.denominator > 0
             ? static_cast<float>(r.numerator) / static_cast<float>(r.denominator)
             : 0.0f;
}

RefreshRatio ratio_of(const DisplayMode& mode) {
  return {mode.refresh_rate_numerator, mode.refresh_rate_denominator};
}

// A stored number too large for a signed value turns negative here, and refresh_of then treats it
// as no wanted rate.
RefreshRatio record_ratio(const DisplaySettings& r) {
  return {static_cast<std::int32_t>(r.refresh_rate_numerator),
          static_cast<std::int32_t>(r.refresh_rate_denominator)};
}

} // namespace

void store_position(DisplaySettings& r, WindowPoint p) {
  // The comparison has to come before the assignments, which would hide the difference. The flag
  // is only raised here, so a change noted earlier survives a store of equal values.
  if (r.position_set != 1 || r.position_x != p.x || r.position_y != p.y) r.changed = 1;
  r.position_set = 1;
  r.position_x = p.x;
  r.position_y = p.y;
}

void store_size(DisplaySettings& r, WindowSize s) {
  if (r.size_set != 1 || r.width != s.w || r.height != s.h) r.changed = 1;
  r.size_set = 1;
  r.width = s.w;
  r.height = s.h;
}

namespace {

void store_refresh_and_density(DisplaySettings& r, RefreshRatio ratio, float density) {
  const auto num = static_cast<std::uint32_t>(ratio.numerator);
  const auto den = static_cast<std::uint32_t>(ratio.denominator);
  if (r.refresh_rate_numerator != num || r.refresh_rate_denominator != den || r.pixel_density != density)
    r.changed = 1;
  r.refresh_rate_numerator = num;
  r.refresh_rate_denominator = den;
  r.pixel_density = density;
}

// The right and bottom edges are exclusive, so a point on the seam of two displays belongs to one
// of them: with x 1920 and w 1920, 3839 is inside and 3840 is not. The sums are made in 64 bits
// because x + w can overflow 32. An area without width or height holds no point.
bool inside(const SDL_Rect& area, std::int32_t x, std::int32_t y) {
  return static_cast<std::int64_t>(x) >= area.x &&
         static_cast<std::int64_t>(x) < static_cast<std::int64_t>(area.x) + area.w &&
         static_cast<std::int64_t>(y) >= area.y &&
         static_cast<std::int64_t>(y) < static_cast<std::int64_t>(area.y) + area.h;
}

} // namespace

std::string display_label(DisplayId id, const char* sdl_name) {
  std::string_view name;
  if (!sdl_name) {
    spdlog::error("SDL: Unable to determine display name of display ID {:d}: {}", id, platform::sdl_error());
    name = "Unknown Display";
  } else {
    name = sdl_name;
    if (name.size() < 2) name = "Generic Display";
  }
  return fmt::format("{:d}: {}", id, name);
}

WindowSize default_window_size_for(const DisplayInfo& info) {
  // The first match in list order wins. With a usable area of 1920x1040, a 1920x1080 mode fails
  // because 1920 is not less than 1920, and a following 1600x900 is taken.
  for (const auto& mode : info.fullscreen_modes)
    if (mode.pixel_density == info.desktop_mode.pixel_density && mode.w < info.usable_bounds.w &&
        mode.h < info.usable_bounds.h)
      return {mode.w, mode.h};
  if (info.usable_bounds.w > 0 && info.usable_bounds.h > 0)
    return {info.usable_bounds.w, info.usable_bounds.h};
  // Reached when the usable bounds are empty, as they stay when SDL could not report them.
  return {1280, 720};
}

DisplayInfo::DisplayInfo(DisplayId id_) : id(id_) {
  name = display_label(id, platform::display_name(id));
  platform::display_bounds(id, bounds);
  platform::display_usable_bounds(id, usable_bounds);
  DisplayMode mode;
  // The scratch mode is copied only on success, so a failed query leaves the member zeroed instead
  // of holding the other query's result.
  if (platform::current_display_mode(id, mode)) current_mode = mode;
  if (platform::desktop_display_mode(id, mode)) desktop_mode = mode;

  fullscreen_modes.clear();
  if (!platform::fullscreen_display_modes(id, fullscreen_modes)) {
    spdlog::error("SDL: Failed to get available display modes: {}", platform::sdl_error());
    fullscreen_modes.clear();
  } else {
    // Comparing each mode with the first is enough to find a difference, and front() is only
    // evaluated when the list has an element.
    for (const auto& m : fullscreen_modes)
      if (m.pixel_density != fullscreen_modes.front().pixel_density) mixed_densities = 1;
  }
  // Must come last: it reads the usable bounds, the desktop mode and the mode list filled above.
  default_window_size = default_window_size_for(*this);
}

std::string refresh_rate_label(std::int32_t numerator, std::int32_t denominator) {
  if (denominator == 0) return "0Hz";
  // Scaling by 100 before rounding keeps two decimals: 60000/1001 becomes 5994.006, rounds to 5994
  // and prints as 59.94.
  const double x = static_cast<double>(numerator) / static_cast<double>(denominator) * 100.0;
  return fmt::format("{}Hz", std::round(x) / 100.0);
}

bool closest_fullscreen_mode(const std::vector<DisplayMode>& modes, std::int32_t width, std::int32_t height,
                             RefreshRatio refresh, float pixel_density, DisplayMode& out) {
  const float want_rate = refresh_of(refresh);
  const bool high_density = pixel_density > 1.0f;
  const double want_aspect = height > 0 ? static_cast<double>(width) / height : 0.0;

  const DisplayMode* best = nullptr;
  std::int64_t best_area = 0;
  double best_aspect = 0;
  double best_rate = 0;
  for (const auto& mode : modes) {
    // Besides modes that are too small, this drops those without a height, which would divide by
    // zero below when the wanted height is zero or less.
    if (mode.w < width || mode.h < height || mode.h <= 0) continue;
    // The density filter works one way: asking for high density still admits modes of density 1.
    if (mode.pixel_density > 1.0f && !high_density) continue;
    const std::int64_t area = static_cast<std::int64_t>(mode.w) * mode.h;
    const double aspect = std::abs(static_cast<double>(mode.w) / mode.h - want_aspect);
    // Without a wanted rate the fastest mode wins; with one, the nearest.
    const double rate = want_rate > 0 ? std::abs(static_cast<double>(mode.refresh_rate) - want_rate)
                                      : -static_cast<double>(mode.refresh_rate);
    // Area decides first; aspect and then rate only break ties. For 1920x1080, a 1920x1200 mode
    // beats 2560x1440 on area alone. Between 1920x1080 at 60 and at 144, a wanted 59.94 picks 60,
    // while no wanted rate compares -60 with -144 and picks 144. On a full tie the earlier mode
    // stays, since the comparisons are strict.
    const bool better =
        !best || area < best_area ||
        (area == best_area && (aspect < best_aspect || (aspect == best_aspect && rate < best_rate)));
    if (better) {
      best = &mode;
      best_area = area;
      best_aspect = aspect;
      best_rate = rate;
    }
  }
  if (!best) {
    spdlog::warn("SDL: Unable to find closest fullscreen display mode at {:d}x{:d}@{} (High Density: {})",
                 width, height, refresh_rate_label(refresh.numerator, refresh.denominator), high_density);
    return false;
  }
  out = *best;
  return true;
}

bool closest_fullscreen_mode(DisplayId id, std::int32_t width, std::int32_t height, RefreshRatio refresh,
                             float pixel_density, DisplayMode& out) {
  std::vector<DisplayMode> modes;
  // A failed query is handled as an empty list, so it ends in the same warning and false result as
  // a search without a match.
  if (!platform::fullscreen_display_modes(id, modes)) modes.clear();
  return closest_fullscreen_mode(modes, width, height, refresh, pixel_density, out);
}

const DisplayInfo& display_info(const DisplayMap& displays, DisplayId id) {
  if (displays.empty())
    throw std::runtime_error("Unable to determine screen information for creating a window.");
  if (auto it = displays.find(id); it != displays.end()) return it->second;
  // The map is unordered, so which display comes first is unspecified. The returned reference
  // points into the map and must not outlive that entry.
  return displays.begin()->second;
}

DisplayId primary_display(const DisplayMap& displays) {
  DisplayId lowest = 0;
  for (const auto& [id, info] : displays) {
    // The size check matters because a display whose bounds could not be read also sits at 0,0,
    // with zero width and height.
    if (info.bounds.x == 0 && info.bounds.y == 0 && info.bounds.w > 0 && info.bounds.h > 0) return id;
    // 0 stands for no candidate yet. Taking the minimum makes the fallback independent of the
    // map's iteration order.
    if (lowest == 0 || id < lowest) lowest = id;
  }
  return lowest;
}

DisplayId display_at_point(const DisplayMap& displays, std::int32_t x, std::int32_t y) {
  for (const auto& [id, info] : displays)
    if (inside(info.bounds, x, y)) return id;
  return 0;
}

bool validate_display_config(const DisplayMap& displays, DisplaySettings& r, WindowPlacement& p,
                             DisplayMode& fullscreen_mode) {
  // Comes before any write, so the caller can go on to resolve_display_config with the record and
  // placement untouched.
  if (displays.empty() || r.size_set != 1) return false;

  if (r.position_set == 1) {
    p.display_id = display_at_point(displays, r.position_x, r.position_y);
    if (p.display_id == 0)
      spdlog::warn("SDL: Unable to find a display at point ({}, {}). Falling back to primary display.",
                   r.position_x, r.position_y);
  }
  // Without a configured position, a display id already in the placement is kept; the primary
  // display only fills a gap.
  if (p.display_id == 0) {
    p.display_id = primary_display(displays);
    if (p.display_id == 0)
      throw std::runtime_error(
          fmt::format("SDL: Failed to get primary display ID: {}", platform::sdl_error()));
  }

  const DisplayInfo& i = display_info(displays, p.display_id);
  p.mode = r.mode;
  const WindowPoint origin{i.bounds.x, i.bounds.y};
  switch (r.mode) {
    case WindowMode::windowed: {
      // The display was found by its full bounds, but the window must start in the usable part.
      // With a 40 pixel bar at the top of a display at 0,0, position (100, 10) finds the display
      // and is still reset to centred.
      if (r.position_set == 1 && inside(i.usable_bounds, r.position_x, r.position_y)) {
        p.position = {r.position_x, r.position_y};
      } else {
        if (r.position_set == 1)
          spdlog::warn("SDL: Configured window position is not valid for the assumed display. Resetting...");
        const std::int32_t centred = platform::centred_on_display(p.display_id);
        p.position = {centred, centred};
        store_position(r, p.position);
      }
      p.size = {r.width, r.height};
      // A hand-edited size of zero or less has no window to make; it is as unusable as one
      // that does not fit.
      if (r.width > i.usable_bounds.w || r.width < 1) {
        spdlog::warn("SDL: Configured display width ({}) is not valid for the current display. Resetting to "
                     "maximum available width ({})...",
                     r.width, i.usable_bounds.w);
        p.size.w = i.usable_bounds.w;
        store_size(r, p.size);
      }
      if (r.height > i.usable_bounds.h || r.height < 1) {
        spdlog::warn("SDL: Configured display height ({}) is not valid for the current display. Resetting to "
                     "maximum available height ({})...",
                     r.height, i.usable_bounds.h);
        p.size.h = i.usable_bounds.h;
        store_size(r, p.size);
      }
      p.refresh_rate = ratio_of(i.desktop_mode);
      p.pixel_density = i.desktop_mode.pixel_density;
      break;
    }
    case WindowMode::full_screen: {
      p.position = origin;
      p.size = {r.width, r.height};
      DisplayMode found;
      if (closest_fullscreen_mode(i.fullscreen_modes, r.width, r.height, record_ratio(r), r.pixel_density,
                                  found)) {
        // The window takes the size of the mode found, but the record keeps what was configured:
        // 1900x1000 may open as 1920x1080 without the settings being marked changed.
        fullscreen_mode = found;
        p.size = {found.w, found.h};
        p.refresh_rate = ratio_of(found);
        p.pixel_density = found.pixel_density;
      } else {
        p.size = {i.desktop_mode.w, i.desktop_mode.h};
        p.refresh_rate = ratio_of(i.desktop_mode);
        p.pixel_density = i.desktop_mode.pixel_density;
        // Here the record is rewritten, since no mode could serve the configured size.
        store_size(r, p.size);
        store_refresh_and_density(r, p.refresh_rate, p.pixel_density);
        fullscreen_mode = i.desktop_mode;
        spdlog::warn("SDL: Display configuration for full-screen mode was not valid for display ID \"{:d}\". "
                     "Falling back to native desktop display mode.",
                     p.display_id);
      }
      break;
    }
    case WindowMode::full_screen_borderless: {
      p.position = origin;
      const WindowSize desktop{i.desktop_mode.w, i.desktop_mode.h};
      if (p.size != desktop) {
        p.size = desktop;
        store_size(r, p.size);
      }
      p.refresh_rate = ratio_of(i.desktop_mode);
      p.pixel_density = i.desktop_mode.pixel_density;
      break;
    }
    default: p.position = origin; break;
  }

  spdlog::info("Display configured - Display ID: {:d}, Mode: \"{}\", Resolution: {:d}x{:d}@{} {}x",
               p.display_id, mode_label(p.mode), p.size.w, p.size.h,
               refresh_rate_label(p.refresh_rate.numerator, p.refresh_rate.denominator), p.pixel_density);
  return true;
}

void resolve_display_config(const DisplayMap& displays, DisplaySettings& r, WindowPlacement& p,
                            DisplayMode& fullscreen_mode) {
  // A placement that already has a size keeps its display; otherwise the primary one is used.
  // primary_display accepts an empty map, so the check for one can follow.
  if (p.size.w <= 0 || p.size.h <= 0) p.display_id = primary_display(displays);
  if (displays.empty())
    throw std::runtime_error("Unable to determine screen information for creating a window.");

  const DisplayInfo& i = display_info(displays, p.display_id);
  // display_info may have fallen back to another display, so the id is taken from the entry really
  // used.
  p.display_id = i.id;
  p.mode = r.mode;
  const WindowPoint origin{i.bounds.x, i.bounds.y};
  switch (r.mode) {
    case WindowMode::windowed: {
      const std::int32_t centred = platform::centred_on_display(i.id);
      p.position = {centred, centred};
      p.size = {i.usable_bounds.w, i.usable_bounds.h};
      break;
    }
    case WindowMode::full_screen:
      p.position = origin;
      p.size = {i.desktop_mode.w, i.desktop_mode.h};
      fullscreen_mode = i.desktop_mode;
      break;
    // Borderless and any unknown mode value land here and cover the display at its current mode,
    // while the rate and density below come from the desktop mode.
    default:
      p.position = origin;
      p.size = {i.current_mode.w, i.current_mode.h};
      break;
  }
  p.refresh_rate = ratio_of(i.desktop_mode);
  p.pixel_density = i.desktop_mode.pixel_density;

  store_position(r, p.position);
  store_size(r, p.size);
  store_refresh_and_density(r, p.refresh_rate, p.pixel_density);

  spdlog::info(
      "Resolved a valid display configuration - Display ID: {:d}, Mode: \"{}\", Resolution: {:d}x{:d}@{} {}x",
      p.display_id, mode_label(p.mode), p.size.w, p.size.h,
      refresh_rate_label(p.refresh_rate.numerator, p.refresh_rate.denominator), p.pixel_density);
}

} // namespace tvl
