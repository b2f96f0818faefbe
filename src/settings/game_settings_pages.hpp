// The pages of the two games' settings windows: gameplay, music player and cheats. Their
// contents come with the games; until then each tab is there and edits nothing.
#pragma once

#include "settings/settings_page.hpp"

namespace tvl {
class AssetStore;
class AudioSystem;
} // namespace tvl

namespace tvl::cgm {

class GameplaySettingsPage final : public SettingsPage {
public:
  GameplaySettingsPage(UiContext* ctx, Config* config, AssetStore* assets)
      : SettingsPage(ctx, config, "Gameplay", -1), assets(assets) {}
  void draw() override {}
  AssetStore* assets;
};

class MusicPlayerPage final : public SettingsPage {
public:
  MusicPlayerPage(UiContext* ctx, Config* config, AudioSystem* audio)
      : SettingsPage(ctx, config, "Music Player", -1), audio(audio) {}
  void draw() override {}
  AudioSystem* audio;
};

} // namespace tvl::cgm

namespace tvl::neov {

class GameplaySettingsPage final : public SettingsPage {
public:
  GameplaySettingsPage(UiContext* ctx, Config* config, AssetStore* assets)
      : SettingsPage(ctx, config, "Gameplay", -1), assets(assets) {}
  void draw() override {}
  AssetStore* assets;
};

class CheatsPage final : public SettingsPage {
public:
  CheatsPage(UiContext* ctx, Config* config) : SettingsPage(ctx, config, "Cheats", -1) {}
  void draw() override {}
};

class MusicPlayerPage final : public SettingsPage {
public:
  MusicPlayerPage(UiContext* ctx, Config* config, AudioSystem* audio)
      : SettingsPage(ctx, config, "Music Player", -1), audio(audio) {}
  void draw() override {}
  AudioSystem* audio;
};

} // namespace tvl::neov
