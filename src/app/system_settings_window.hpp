// "Tarnvale Settings": the program-wide settings pages as tabs, with the Multiplayer tab that
// unlocks after being hovered often enough.
#pragma once

#include "settings/audio_settings_page.hpp"
#include "settings/display_settings_page.hpp"
#include "settings/general_settings_page.hpp"
#include "settings/input_settings_page.hpp"
#include "settings/placeholder_pages.hpp"
#include "settings/settings_window.hpp"

#include <array>

namespace tvl {

class InputManager;
class Window;
class RenderCamera;
class PhysicalDeviceList;
class AudioSystem;

class SystemSettingsWindow final : public SettingsWindow {
public:
  // Completed hover-and-leave cycles over the locked Multiplayer tab that unlock it.
  static constexpr std::uint32_t unlock_hovers = 20;

  SystemSettingsWindow(UiContext* ctx, Config* config, InputManager* input, Window* window,
                       RenderCamera* camera, const PhysicalDeviceList* physical_devices, AudioSystem* audio);

  void draw(bool* open) override;
  std::span<SettingsPage* const> pages() const override { return page_list; }

  InputManager* input;
  Window* window;
  RenderCamera* camera;
  const PhysicalDeviceList* physical_devices;
  AudioSystem* audio;
  GeneralSettingsPage general;
  InputSettingsPage input_page;
  DisplaySettingsPage display;
  AudioSettingsPage audio_page;
  MultiplayerSettingsPage multiplayer;
  ModsSettingsPage mods;
  AboutSettingsPage about;
  bool hover_armed = false;
  bool select_first_tab = false;
  std::uint32_t unlock_count = 0;
  std::array<SettingsPage*, 7> page_list;

private:
  void draw_page_tab(SettingsPage& page, float reserved);
};

} // namespace tvl
