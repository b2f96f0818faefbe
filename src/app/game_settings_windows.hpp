// The two games' settings windows: their pages as tabs in the settings-window frame.
#pragma once

#include "settings/game_settings_pages.hpp"
#include "settings/settings_window.hpp"

#include <array>

namespace tvl {
// Gives each game a settings window that holds its pages by value and hands them to the shared
// base window through pages(), a span over page_list.
class AssetStore;
class AudioSystem;
} // namespace tvl

namespace tvl::cgm {

class GameSettingsWindow final : public tvl::GameSettingsWindow {
public:
  GameSettingsWindow(UiContext* ctx, Config* config, AssetStore* assets, AudioSystem* audio);
  std::span<SettingsPage* const> pages() const override { return page_list; }

  GameplaySettingsPage gameplay;
  MusicPlayerPage music_player;
  std::array<SettingsPage*, 2> page_list;
};

} // namespace tvl::cgm

namespace tvl::neov {

class GameSettingsWindow final : public tvl::GameSettingsWindow {
public:
  GameSettingsWindow(UiContext* ctx, Config* config, AssetStore* assets, AudioSystem* audio);
  std::span<SettingsPage* const> pages() const override { return page_list; }

  GameplaySettingsPage gameplay;
  CheatsPage cheats;
  MusicPlayerPage music_player;
  // Points at this object's own pages. The count must match the constructor's list: one too large
  // leaves a null entry, on which the constructor's loop would call load().
  std::array<SettingsPage*, 3> page_list;
};

} // namespace tvl::neov
