// The "Display" page: window mode, display, resolution, refresh rate, interface scale and HUD
// bias, and the graphics section (processor, draw distance, multisampling, anisotropy).
#pragma once

#include "render/display_info.hpp"
#include "core/settings_records.hpp"
#include "settings/settings_page.hpp"

#include <SDL2/SDL_events.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tvl {

class Window;
class RenderCamera;
class PhysicalDeviceList;

struct ResolutionEntry {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float pixel_density = 1.0f;
  // No refresh rate known: the window's own size or the usable area.
  bool custom = false;
  bool show_density = false;
  std::string label;
  std::vector<RefreshRatio> refresh_rates;

  void set_size(std::uint32_t w, std::uint32_t h);
  void update_label();
};

struct DisplayEntry {
  std::string name;
  WindowPoint position{};
  std::size_t default_index = 1;
  std::vector<ResolutionEntry> resolutions;
  RefreshRatio desktop_refresh{};
};

using DisplayTree = std::map<DisplayId, DisplayEntry>;

// What the tree building needs of the window.
struct WindowModeState {
  WindowMode mode = WindowMode::windowed;
  DisplayId display = 0;
  WindowSize size{};
  RefreshRatio refresh{};
};

// "{w}x{h}", " ({density}x)" when shown, " (Custom)" for the custom entry.
std::string resolution_label(const ResolutionEntry& entry);
// One entry per display: first the custom size (the window's when windowed and it fits, else the
// usable area), then every full-screen mode grouped by size and density with their rates.
DisplayTree build_display_tree(const DisplayMap& displays, const WindowModeState& window);

// MSAA option indices 0..6 ("Off", "2x" ... "64x").
const char* msaa_label(int option_index);
int msaa_sample_count(int option_index);
int msaa_option_index(int sample_count);
// The options a sample-count mask offers (bit n: 2^n samples), "Off" first when bit 0 is set.
std::vector<int> msaa_options(std::uint32_t sample_count_mask);

class DisplaySettingsPage final : public SettingsPage {
public:
  DisplaySettingsPage(UiContext* ctx, Config* config, Window* window, RenderCamera* camera,
                      const PhysicalDeviceList* devices);
  ~DisplaySettingsPage() override;

  void load() override;
  void draw() override;
  void commit() override;
  void apply() override;
  void revert() override;
  void update_dirty() override;

  void rebuild_display_tree();
  void load_graphics_info();
  const DisplayEntry* find_display(DisplayId id) const;
  void select_mode(DisplayId id, std::size_t resolution, std::size_t refresh);
  void handle_sdl_event(const SDL_Event& event);

  Window* window;
  RenderCamera* camera;
  const PhysicalDeviceList* devices;
  DisplaySettings working;
  DisplayId selected_display = 0;
  // Main thread only: set while Apply runs, so the window changes it causes are ignored.
  bool applying = false;
  // Guards the tree, the selection and the working copy against SDL's event watch.
  std::mutex mutex;
  std::size_t resolution_index = 0;
  std::size_t refresh_index = 0;
  DisplayTree displays;
  std::string gpu_name;
  std::int32_t gpu_index = -1;
  float max_anisotropy = 1.0f;
  std::vector<int> msaa_choices;

private:
  static int on_sdl_event(void* user_data, SDL_Event* event);
  WindowModeState window_state() const;
  void draw_display_section();
  void draw_graphics_section();
  void revert_locked();

  bool watching = false;
};

} // namespace tvl
