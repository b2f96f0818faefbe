// The "Display" page: window mode, display, resolution, refresh rate, interface scale and HUD
// bias, and the graphics section (processor, draw distance, multisampling, anisotropy).
#include "settings/display_settings_page.hpp"

#include "core/config.hpp"
#include "render/window.hpp"
#include "render/physical_device_list.hpp"
#include "render/render_camera.hpp"
#include "ui/ui_widgets.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>

namespace tvl {

namespace {

// Builds a tree of displays, sizes and refresh rates from the window's modes, and lets the user
// edit a working copy of the display settings against it. load fills the tree and starts the SDL
// event watch; draw first brings the selection in line with the tree, then writes edits to the
// working copy. commit copies that to the config, and apply must follow it, because the window
// acts on the config and not on the page. Resize and display events change the same tree and
// selection from the watch, so the entry points take the mutex and the helpers below them expect
// it held.
constexpr std::array<const char*, 7> msaa_labels{"Off", "2x", "4x", "8x", "16x", "32x", "64x"};
constexpr std::array<const char*, 3> mode_labels{"Windowed", "Fullscreen", "Fullscreen (Borderless)"};

// Keeps the rate as numerator and denominator, the form in which it is matched against the
// window's rate and stored in the settings; nothing is rounded to a float on the way.
RefreshRatio mode_refresh(const DisplayMode& mode) {
  return RefreshRatio{mode.refresh_rate_numerator, mode.refresh_rate_denominator};
}

std::string refresh_label(RefreshRatio rate) { return refresh_rate_label(rate.numerator, rate.denominator); }

} // namespace

// The suffixes add up in a fixed order: 1920 by 1080 with a shown density of 1.5 and custom set
// gives "1920x1080 (1.5x) (Custom)".
std::string resolution_label(const ResolutionEntry& entry) {
  std::string label = fmt::format("{}x{}", entry.width, entry.height);
  if (entry.show_density) label += fmt::format(" ({}x)", entry.pixel_density);
  if (entry.custom) label += " (Custom)";
  return label;
}

// The label is a cached copy, so this has to run after the size, density and both flags are filled
// in; changing one of them later leaves the old text on screen.
void ResolutionEntry::update_label() { label = resolution_label(*this); }

void ResolutionEntry::set_size(std::uint32_t w, std::uint32_t h) {
  // draw and the resize events call this far more often than the size changes, so the string is
  // rebuilt only for a new size.
  if (w == width && h == height) return;
  width = w;
  height = h;
  update_label();
}

// Entry 0 of each display is the custom size and the real modes follow from 1. The rest of the
// page relies on this: no resolution list is empty, and full-screen code starts at index 1.
DisplayTree build_display_tree(const DisplayMap& displays, const WindowModeState& window) {
  DisplayTree tree;
  for (const auto& [id, d] : displays) {
    DisplayEntry& entry = tree[id];
    entry.name = d.name;
    entry.position = WindowPoint{d.bounds.x, d.bounds.y};
    entry.desktop_refresh = mode_refresh(d.desktop_mode);

    ResolutionEntry custom;
    custom.custom = true;
    // A window without a size, or larger than the usable area in either direction, does not fit. A
    // 2560x1440 window on a display with 1920x1040 usable gives that display a custom entry of
    // 1920x1040.
    const bool fits = window.size.w > 0 && window.size.h > 0 && window.size.w <= d.usable_bounds.w &&
                      window.size.h <= d.usable_bounds.h;
    const bool windowed = window.mode == WindowMode::windowed;
    custom.width =
        static_cast<std::uint32_t>(std::max(0, windowed && fits ? window.size.w : d.usable_bounds.w));
    custom.height =
        static_cast<std::uint32_t>(std::max(0, windowed && fits ? window.size.h : d.usable_bounds.h));
    // A density of zero or less counts as 1. The modes below and the desktop mode get the same
    // treatment, so that the exact float comparisons between them line up.
    custom.pixel_density = d.current_mode.pixel_density > 0.0f ? d.current_mode.pixel_density : 1.0f;
    custom.update_label();
    entry.resolutions.push_back(std::move(custom));

    for (const DisplayMode& m : d.fullscreen_modes) {
      const float density = m.pixel_density > 0.0f ? m.pixel_density : 1.0f;
      // The search begins after the custom entry, which may have the size of a real mode and would
      // otherwise collect its rates. Two modes of 1920x1080 at 60 and 144 Hz with one density end
      // up as a single entry with two rates.
      auto same =
          std::find_if(entry.resolutions.begin() + 1, entry.resolutions.end(), [&](const ResolutionEntry& r) {
            return r.width == static_cast<std::uint32_t>(m.w) &&
                   r.height == static_cast<std::uint32_t>(m.h) && r.pixel_density == density;
          });
      if (same != entry.resolutions.end()) {
        // Rates stay in the order in which the modes arrive; refresh_index is a position in this
        // list.
        same->refresh_rates.push_back(mode_refresh(m));
        continue;
      }
      ResolutionEntry r;
      r.width = static_cast<std::uint32_t>(std::max(0, m.w));
      r.height = static_cast<std::uint32_t>(std::max(0, m.h));
      r.pixel_density = density;
      r.show_density = d.mixed_densities != 0;
      r.refresh_rates.push_back(mode_refresh(m));
      r.update_label();
      entry.resolutions.push_back(std::move(r));
      const float desktop_density = d.desktop_mode.pixel_density > 0.0f ? d.desktop_mode.pixel_density : 1.0f;
      // Checked only when an entry is created, which is enough because later modes of the same
      // size and density join that entry. With no match default_index stays 1, which lies past the
      // end on a display without modes, so users of it have to check the range.
      if (m.w == d.desktop_mode.w && m.h == d.desktop_mode.h && density == desktop_density)
        entry.default_index = entry.resolutions.size() - 1;
    }
  }
  return tree;
}

// An index outside 0 to 6 reads as "Off", so a bad index cannot reach past the label array.
const char* msaa_label(int option_index) {
  return option_index >= 0 && option_index < static_cast<int>(msaa_labels.size()) ? msaa_labels[option_index]
                                                                                  : "Off";
}

// Option n stands for 2 to the power n samples: option 3 gives 8. Option 0 and indices outside the
// list give 1, meaning no multisampling.
int msaa_sample_count(int option_index) {
  return option_index >= 1 && option_index <= 6 ? 1 << option_index : 1;
}

// The inverse of msaa_sample_count: 8 samples give option 3. A count that is no option, such as 0,
// 1 or 6, gives 0, which is shown as "Off".
int msaa_option_index(int sample_count) {
  for (int i = 1; i <= 6; ++i)
    if (sample_count == (1 << i)) return i;
  return 0;
}

// Mask 13 has bits 0, 2 and 3 set and gives the options 0, 2 and 3: "Off", "4x" and "8x". A mask
// of 0 gives an empty list.
std::vector<int> msaa_options(std::uint32_t mask) {
  std::vector<int> options;
  if ((mask & 1u) != 0) options.push_back(0);
  for (int i = 1; i <= 6; ++i)
    if ((mask & (1u << i)) != 0) options.push_back(i);
  return options;
}

// The window, camera and device list are borrowed and not deleted here. Each may be null, and the
// methods check before using them.
DisplaySettingsPage::DisplaySettingsPage(UiContext* ctx, Config* config, Window* window, RenderCamera* camera,
                                         const PhysicalDeviceList* devices)
    : SettingsPage(ctx, config, "Display", -1), window(window), camera(camera), devices(devices) {}

DisplaySettingsPage::~DisplaySettingsPage() {
  // The watch holds a raw pointer to this page, so it must go before the page does. SDL finds it
  // by the same function and pointer pair that load registered.
  if (watching) SDL_DelEventWatch(&DisplaySettingsPage::on_sdl_event, this);
}

WindowModeState DisplaySettingsPage::window_state() const {
  if (window == nullptr) return {};
  return WindowModeState{window->mode, window->display_id, window->size, window->refresh_rate};
}

void DisplaySettingsPage::load() {
  {
    // The lock covers the selection and the tree together, and the selection is set first because
    // the rebuild looks up the current display through it. The watch is added only after that, so
    // its first event meets a finished tree.
    std::lock_guard lock(mutex);
    selected_display = window != nullptr ? window->display_id : 0;
    rebuild_display_tree();
  }
  load_graphics_info();
  if (window == nullptr) return;
  // SDL2 has no failure result for adding a watch: it only fails when out of memory.
  SDL_AddEventWatch(&DisplaySettingsPage::on_sdl_event, this);
  watching = true;
}

// Expects the mutex to be held. It starts again from the config, which drops edits not yet
// committed, because the old indices mean nothing in a new tree.
void DisplaySettingsPage::rebuild_display_tree() {
  working = config->display;
  // The window has to refresh its list first, since the tree is built from window->displays.
  if (window != nullptr) window->enumerate_displays();
  displays = window != nullptr ? build_display_tree(window->displays, window_state()) : DisplayTree{};
  resolution_index = 0;
  refresh_index = 0;
  if (displays.empty()) return;
  const WindowModeState w = window_state();
  if (w.mode == WindowMode::full_screen_borderless) {
    // find_display cannot return null here: the tree is not empty, and an unknown id falls back to
    // the first display.
    resolution_index = find_display(selected_display)->default_index;
  } else if (w.mode == WindowMode::full_screen) {
    const DisplayEntry& e = *find_display(selected_display);
    // Skips the custom entry, which has no refresh rates. The first mode with the window's size
    // wins; density plays no part in this match.
    for (std::size_t i = 1; i < e.resolutions.size(); ++i) {
      const ResolutionEntry& r = e.resolutions[i];
      if (r.width == static_cast<std::uint32_t>(w.size.w) &&
          r.height == static_cast<std::uint32_t>(w.size.h)) {
        resolution_index = i;
        auto rate = std::find(r.refresh_rates.begin(), r.refresh_rates.end(), w.refresh);
        // A rate that is not in the list selects the first one.
        refresh_index =
            rate != r.refresh_rates.end() ? static_cast<std::size_t>(rate - r.refresh_rates.begin()) : 0;
        break;
      }
    }
  }
}

// The fields are reset to what holds without a graphics device: no name, index -1, anisotropy 1
// and "Off" as the sole MSAA choice. The early return leaves them that way.
void DisplaySettingsPage::load_graphics_info() {
  gpu_name.clear();
  gpu_index = -1;
  max_anisotropy = 1.0f;
  msaa_choices = msaa_options(1u);
  if (devices == nullptr || devices->chosen() == nullptr) return;
  const vk::PhysicalDeviceProperties& p = devices->chosen()->properties;
  gpu_index = devices->chosen_index;
  // The name sits in a fixed array of 256 characters, and strnlen keeps the read inside it even if
  // no terminator is found.
  gpu_name.assign(p.deviceName.data(), strnlen(p.deviceName.data(), 256));
  // A sample count is offered only if both colour and depth attachments support it. Colour mask 15
  // and depth mask 5 combine to 5, which gives "Off" and "4x".
  msaa_choices = msaa_options(static_cast<std::uint32_t>(p.limits.framebufferColorSampleCounts &
                                                         p.limits.framebufferDepthSampleCounts));
  // The limit becomes the slider's upper end, so it must not fall below the lower end of 1.
  max_anisotropy = std::max(1.0f, p.limits.maxSamplerAnisotropy);
}

// Falls back to the first display for an unknown id and returns null only when the tree is empty.
// The pointer refers into the tree and is valid until the next rebuild.
const DisplayEntry* DisplaySettingsPage::find_display(DisplayId id) const {
  auto it = displays.find(id);
  if (it != displays.end()) return &it->second;
  return displays.empty() ? nullptr : &displays.begin()->second;
}

// Copies the chosen entry's size, density and rate into the working copy; the mutex must be held.
// It does not touch resolution_index or refresh_index, which remain the caller's to set.
void DisplaySettingsPage::select_mode(DisplayId id, std::size_t r, std::size_t f) {
  selected_display = id;
  const DisplayEntry* e = find_display(id);
  if (e == nullptr) return;
  const std::size_t n = e->resolutions.size();
  // The index may come from another display with more entries. Index 9 on a display with 3 entries
  // becomes 0 when windowed, the desktop size when borderless and the first real mode, 1, in full
  // screen.
  if (r >= n) {
    r = working.mode == WindowMode::windowed
            ? 0
            : (working.mode == WindowMode::full_screen_borderless ? e->default_index : 1);
    // Needed a second time because the fallback of 1, or default_index, is itself out of range on
    // a display that has just the custom entry.
    if (r >= n) r = 0;
  }
  const ResolutionEntry& res = e->resolutions[r];
  const WindowSize size{static_cast<std::int32_t>(res.width), static_cast<std::int32_t>(res.height)};
  // An unset size is stored even if the numbers already match, since the flag counts too.
  if (!working.size_set || working.width != size.w || working.height != size.h) store_size(working, size);
  // In the full-screen modes the position names the display by its origin, for example x = 1920
  // for one to the right of a 1920 wide display. A windowed position is left alone.
  if (working.mode != WindowMode::windowed &&
      (!working.position_set || working.position_x != e->position.x || working.position_y != e->position.y))
    store_position(working, e->position);
  store_edit(working, working.pixel_density, res.pixel_density);
  // The custom entry has no rates, so it ends here with an empty ratio, as does an index past the
  // end of the list.
  const RefreshRatio rate = f < res.refresh_rates.size() ? res.refresh_rates[f] : RefreshRatio{};
  store_edit(working, working.refresh_rate_numerator, static_cast<std::uint32_t>(rate.numerator));
  store_edit(working, working.refresh_rate_denominator, static_cast<std::uint32_t>(rate.denominator));
  update_dirty();
}

// Compares the working copy with the config field by field. The position is left out, so a
// difference in position alone does not make the page dirty.
void DisplaySettingsPage::update_dirty() {
  const DisplaySettings& c = config->display;
  bool same = true;
  if (working.mode == WindowMode::windowed) {
    // In windowed mode the size is not compared: the user changes it by dragging the window
    // border, and that should not count as an unsaved edit.
    same = c.mode == WindowMode::windowed;
  } else {
    // Sizes are compared only if both are set. If one side is set and the other is not, the page
    // is dirty; if neither is, they count as equal.
    if (working.size_set && c.size_set)
      same = working.width == c.width && working.height == c.height;
    else
      same = working.size_set == c.size_set;
    same = same && working.mode == c.mode;
  }
  same = same && working.pixel_density == c.pixel_density &&
         working.refresh_rate_numerator == c.refresh_rate_numerator &&
         working.refresh_rate_denominator == c.refresh_rate_denominator &&
         working.interface_scale == c.interface_scale && working.hud_position_bias == c.hud_position_bias &&
         working.draw_distance_bias == c.draw_distance_bias && working.msaa_samples == c.msaa_samples &&
         working.anisotropic_filtering == c.anisotropic_filtering;
  dirty = !same;
}

void DisplaySettingsPage::commit() {
  std::lock_guard lock(mutex);
  const DisplaySettings& c = config->display;
  // While the user tries full-screen modes, select_mode writes display origins into the working
  // position. On a windowed commit the config's position is put back first, and this must happen
  // before the config is overwritten below.
  if (working.mode != WindowMode::full_screen && working.mode != WindowMode::full_screen_borderless &&
      c.position_set)
    store_position(working, WindowPoint{c.position_x, c.position_y});
  config->display = working;
}

void DisplaySettingsPage::apply() {
  applying = true;
  // The mutex is not held here, because the window change can raise events that reach
  // handle_sdl_event on this same thread. That handler sees applying and returns before it would
  // lock.
  if (window != nullptr) window->apply_display_config(selected_display);
  applying = false;
  // The window writes back what it really became (a borderless window keeps its windowed size to
  // return to): that is now the page's starting point, so an applied page is clean.
  {
    std::lock_guard lock(mutex);
    working = config->display;
  }
  if (camera != nullptr) camera->set_draw_distance_scale(config->display.draw_distance_bias);
}

void DisplaySettingsPage::revert() {
  // std::mutex cannot be locked twice by one thread, so the work sits in revert_locked, which
  // expects the lock to be held.
  std::lock_guard lock(mutex);
  revert_locked();
}

void DisplaySettingsPage::revert_locked() {
  working = config->display;
  selected_display = window != nullptr ? window->display_id : selected_display;
  resolution_index = 0;
  refresh_index = 0;
  const DisplayEntry* e = find_display(selected_display);
  if (e == nullptr) {
    // With no display known, the indices just follow the tree's layout: 0 for the custom size, 1
    // for the first real mode.
    resolution_index = working.mode == WindowMode::windowed ? 0 : 1;
    return;
  }
  if (working.mode == WindowMode::full_screen) {
    // Without a stored size the index stays 0, and the next draw raises it to 1 for full screen.
    if (!working.size_set) return;
    for (std::size_t i = 0; i < e->resolutions.size(); ++i) {
      const ResolutionEntry& r = e->resolutions[i];
      if (r.width == static_cast<std::uint32_t>(working.width) &&
          r.height == static_cast<std::uint32_t>(working.height) &&
          r.pixel_density == working.pixel_density) {
        resolution_index = i;
        // The rate is looked up by what the window runs at now, not by the configured one; an
        // unknown rate selects the first.
        const RefreshRatio current = window != nullptr ? window->refresh_rate : RefreshRatio{};
        auto rate = std::find(r.refresh_rates.begin(), r.refresh_rates.end(), current);
        refresh_index =
            rate != r.refresh_rates.end() ? static_cast<std::size_t>(rate - r.refresh_rates.begin()) : 0;
        break;
      }
    }
  } else if (working.mode == WindowMode::full_screen_borderless) {
    resolution_index = e->default_index;
  }
}

// SDL needs a plain function, so the page travels as user_data. SDL ignores the return value of an
// event watch.
int DisplaySettingsPage::on_sdl_event(void* user_data, SDL_Event* event) {
  if (event->type == SDL_WINDOWEVENT || event->type == SDL_DISPLAYEVENT)
    static_cast<DisplaySettingsPage*>(user_data)->handle_sdl_event(*event);
  return 0;
}

void DisplaySettingsPage::handle_sdl_event(const SDL_Event& event) {
  // This test has to come before the lock, so that events caused by apply leave without touching
  // the shared state.
  if (applying) return;
  std::lock_guard lock(mutex);
  const bool windowed = window != nullptr && window->mode == WindowMode::windowed;
  if (event.type == SDL_DISPLAYEVENT) {
    // Displays may have come, gone or changed modes, so the whole tree is rebuilt, whatever the
    // window mode.
    rebuild_display_tree();
    return;
  }
  if (event.type != SDL_WINDOWEVENT || !windowed) return;
  // SDL2 drops its resized event for sizes the program set itself; the size-changed event comes
  // for every change.
  if (event.window.event == SDL_WINDOWEVENT_RESIZED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
    // Each display's entry 0 stands for the window's own size, so all of them follow. Negative
    // values are cut to 0 before the cast, as -1 would turn into 4294967295.
    for (auto& [id, entry] : displays)
      if (!entry.resolutions.empty())
        entry.resolutions[0].set_size(static_cast<std::uint32_t>(std::max(0, event.window.data1)),
                                      static_cast<std::uint32_t>(std::max(0, event.window.data2)));
  } else if (event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) {
    // This event carries a display index, while the tree and the selection use ids.
    const DisplayId id = platform::display_id_from_index(event.window.data1);
    if (id != selected_display) {
      selected_display = id;
      update_dirty();
    }
  }
}

void DisplaySettingsPage::draw() {
  // Held for the whole frame, so the references into the tree taken below stay valid. Whatever the
  // sections call must therefore not lock again.
  std::lock_guard lock(mutex);
  draw_display_section();
  draw_graphics_section();
}

void DisplaySettingsPage::draw_display_section() {
  if (displays.empty()) return;
  const float s = ctx->interface_scale;
  // The mode combo below can change working.mode in the middle of the frame. The indices are
  // worked out for the old mode, so the rest of the frame keeps using this copy.
  const WindowMode mode_at_start = working.mode;
  const bool windowed = mode_at_start == WindowMode::windowed;

  // The per-frame choice keeps the working copy in line with the tree.
  DisplayId display = selected_display;
  bool forced = false;
  // A windowed window can be dragged to another display, so the window decides the display here,
  // not the selection. A move to a display in the tree forces the working copy to be updated.
  if (windowed && window != nullptr) {
    forced = window->display_id != selected_display && displays.count(window->display_id) != 0;
    display = window->display_id;
  }
  auto it = displays.find(display);
  if (it == displays.end()) it = displays.begin();
  display = it->first;
  DisplayEntry& entry = it->second;
  if (windowed && window != nullptr && !entry.resolutions.empty())
    entry.resolutions[0].set_size(static_cast<std::uint32_t>(std::max(0, window->size.w)),
                                  static_cast<std::uint32_t>(std::max(0, window->size.h)));
  const std::size_t last = entry.resolutions.empty() ? 0 : entry.resolutions.size() - 1;
  std::size_t resolution = 0;
  std::size_t refresh = 0;
  if (windowed) {
    resolution = std::min(resolution_index, last);
  } else if (mode_at_start == WindowMode::full_screen) {
    // Full screen skips the custom entry. The upper limit is applied last, so a display with that
    // entry alone gives min(max(0, 1), 0) = 0 and not an index past the end.
    resolution = std::min(std::max<std::size_t>(resolution_index, 1), last);
    const std::size_t rates = entry.resolutions[resolution].refresh_rates.size();
    // An empty list is handled apart because rates - 1 would wrap around to a huge value.
    refresh = rates == 0 ? 0 : std::min(refresh_index, rates - 1);
  } else {
    resolution = std::min(entry.default_index, last);
  }
  // Writes to the working copy only when something moved. With refresh_index 5 and three rates,
  // refresh is 2 and the selection is stored again with that rate.
  if (resolution != resolution_index || refresh != refresh_index || forced || display != selected_display) {
    resolution_index = resolution;
    refresh_index = refresh;
    select_mode(display, resolution, refresh);
  }
  const ResolutionEntry& chosen = entry.resolutions[resolution];

  ui::section_header(ctx->fonts.regular, "Display Configuration");
  if (!ui::begin_middle_table("Display", 550.0f * s)) return;

  ui::middle_row();
  ui::push_item_width(s, 1.25f);
  // The combo index is cast straight to WindowMode, so mode_labels must keep the order of the
  // enum's values.
  int mode = static_cast<int>(working.mode);
  if (ImGui::Combo("Window Mode", &mode, mode_labels.data(), static_cast<int>(mode_labels.size()))) {
    store_edit(working, working.mode, static_cast<WindowMode>(mode));
    // Going back to a window selects the custom entry on the window's own display, which has no
    // rate. For other changes the indices are corrected at the start of the next frame.
    if (mode_at_start != WindowMode::windowed && working.mode == WindowMode::windowed) {
      resolution_index = 0;
      refresh_index = 0;
      select_mode(window != nullptr ? window->display_id : display, 0, 0);
    } else {
      update_dirty();
    }
  }
  ImGui::PopItemWidth();

  ui::middle_row();
  ui::push_item_width(s, 2.0f);
  const bool single = displays.size() < 2;
  ImGui::BeginDisabled(windowed || single);
  if (ImGui::BeginCombo("Display", entry.name.c_str())) {
    for (const auto& [id, e] : displays) {
      // The indices of the old display are passed on as they are; select_mode replaces a
      // resolution that the new display lacks.
      if (ImGui::Selectable(e.name.c_str(), id == display)) select_mode(id, resolution_index, refresh_index);
      if (id == display) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
  }
  ImGui::EndDisabled();
  // A disabled item reports no hover by default, so the flag is needed for the tooltip to appear.
  if (single && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("A single display was detected.");
  ImGui::PopItemWidth();

  ui::middle_row();
  const bool borderless = mode_at_start == WindowMode::full_screen_borderless;
  ui::push_item_width(s, 1.2f);
  ImGui::BeginDisabled(borderless);
  if (ImGui::BeginCombo("Resolution", chosen.label.c_str())) {
    // The custom size is offered only when windowed. The index serves as the ImGui id, so equal
    // labels do not clash.
    for (std::size_t i = windowed ? 0 : 1; i < entry.resolutions.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Selectable(entry.resolutions[i].label.c_str(), i == resolution)) {
        resolution_index = i;
        select_mode(display, resolution_index, refresh_index);
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::PopItemWidth();
  ImGui::SameLine();
  ui::push_item_width(s, 0.6f);
  const bool fullscreen = mode_at_start == WindowMode::full_screen;
  const std::vector<RefreshRatio>& rates = entry.resolutions[resolution].refresh_rates;
  // Only real full screen has a rate of its own to choose; otherwise the desktop's rate is shown.
  const std::string preview = fullscreen && refresh < rates.size() ? refresh_label(rates[refresh])
                                                                   : refresh_label(entry.desktop_refresh);
  // Nested inside the borderless block above, which is why two EndDisabled calls follow the combo.
  ImGui::BeginDisabled(!fullscreen);
  if (ImGui::BeginCombo("Refresh Rate", preview.c_str())) {
    if (fullscreen) {
      for (std::size_t i = 0; i < rates.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::Selectable(refresh_label(rates[i]).c_str(), i == refresh)) {
          refresh_index = i;
          select_mode(display, resolution_index, refresh_index);
        }
        ImGui::PopID();
      }
    }
    ImGui::EndCombo();
  }
  ImGui::EndDisabled();
  ImGui::EndDisabled();
  ImGui::PopItemWidth();

  ui::middle_row();
  ui::push_item_width(s, 1.0f);
  float scale = working.interface_scale;
  if (ui::percent_slider("Interface Scale", &scale, 0.5f, 4.0f, 0.05f)) {
    // The pending scale is held at 50% or more; the page itself is laid out with the context's
    // scale.
    store_edit(working, working.interface_scale, std::max(0.5f, scale));
    update_dirty();
  }
  ImGui::PopItemWidth();
  ui::help_marker(*ctx, {"Controls the scale of the UI you're currently looking at."});

  ui::middle_row();
  ui::push_item_width(s, 1.0f);
  float bias = working.hud_position_bias;
  if (ui::percent_slider("HUD Position Bias", &bias, 0.0f, 1.0f, 0.001f)) {
    store_edit(working, working.hud_position_bias, std::clamp(bias, 0.0f, 1.0f));
    update_dirty();
  }
  ImGui::PopItemWidth();
  ui::help_marker(*ctx, {"This value determines HUD positioning during a race. A value of 0% maintains",
                         "the original 4:3 aspect ratio no matter your screen's aspect ratio. A value",
                         "of 100% positions the HUD elements to the absolute edge of your screen."});
  ImGui::EndTable();
}

void DisplaySettingsPage::draw_graphics_section() {
  const float s = ctx->interface_scale;
  ui::section_header(ctx->fonts.regular, "Graphics Configuration");
  if (!ui::begin_middle_table("Graphics", 488.0f * s)) return;

  ui::middle_row();
  ImGui::TextUnformatted("Active Graphics Processor:");
  ImGui::SameLine();
  // Position 0 wraps at the right edge of the available area, so a long processor name is not cut
  // off.
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(gpu_name.c_str());
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0.0f, 4.0f * s));

  ui::middle_row();
  ui::push_item_width(s, 1.0f);
  float distance = working.draw_distance_bias;
  // AlwaysClamp also covers typed values, so the result needs no further clamping.
  if (ImGui::SliderFloat("Draw Distance Bias", &distance, 1.0f, 4.0f, "%.1f", ImGuiSliderFlags_AlwaysClamp)) {
    store_edit(working, working.draw_distance_bias, distance);
    update_dirty();
  }
  ImGui::PopItemWidth();
  ui::help_marker(*ctx, {"Draw distance bias is a multiplier applied to the invisibility and level of",
                         "detail distances used when determining if and which version of a model will be",
                         "drawn to the screen. To match the original game, set this to a value of 1.0."});

  ui::middle_row();
  ui::push_item_width(s, 1.0f);
  // The setting holds a sample count while the list works with option indices, so it is converted
  // both ways: 8 is shown as option 3 and stored again as 8. A count the device does not offer
  // still shows in the preview, but no list item is marked.
  const int current = msaa_option_index(working.msaa_samples);
  if (ImGui::BeginCombo("Anti-Aliasing (MSAA)", msaa_label(current))) {
    for (int option : msaa_choices) {
      if (ImGui::Selectable(msaa_label(option), option == current)) {
        store_edit(working, working.msaa_samples, static_cast<std::int32_t>(msaa_sample_count(option)));
        update_dirty();
      }
    }
    ImGui::EndCombo();
  }
  ImGui::PopItemWidth();
  ui::warning_marker(*ctx, "Changes to this setting will take affect after game restart.");

  ui::middle_row();
  ui::push_item_width(s, 1.0f);
  float anisotropy = working.anisotropic_filtering;
  // The upper end is the device's limit: 1 to 16 on a device that reports 16.
  if (ImGui::SliderFloat("Anisotropic Filtering", &anisotropy, 1.0f, max_anisotropy, "%.1fx",
                         ImGuiSliderFlags_AlwaysClamp)) {
    store_edit(working, working.anisotropic_filtering, anisotropy);
    update_dirty();
  }
  ImGui::PopItemWidth();
  ui::help_marker(*ctx,
                  {"Anisotropic Filtering reduces blurriness of textures drawn at sharp angles.",
                   "Roads are the most prevalent in-game example where this setting makes a difference."});
  ui::warning_marker(*ctx, "Changes to this setting will take affect after game restart.");
  ImGui::EndTable();
}

} // namespace tvl
