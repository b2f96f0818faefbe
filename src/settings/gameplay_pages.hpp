// The "Gameplay" pages of both games' settings windows: each game's options and the per-track
// table of difficulty and laps that both pages share.
#pragma once

#include "core/settings_records.hpp"
#include "settings/settings_page.hpp"

#include <array>
#include <string>

namespace tvl {

class AssetStore;

// Installed bits of the optional data sets the pages offer choices for.
inline constexpr std::uint32_t cgm_extra_set_bit = 0x20;
inline constexpr std::uint32_t arenaline_set_bit = 0x100;

class GameplayPageBase : public SettingsPage {
public:
  GameplayPageBase(UiContext* ctx, Config* config, AssetStore* assets)
      : SettingsPage(ctx, config, "Gameplay", -1), assets(assets) {}

  // The "Tracks" section: per track a difficulty combo and a laps field (1..99).
  void draw_tracks(TrackSettingsList& tracks);

  AssetStore* assets;
};

// Pushes the table's difficulty and laps into the running game (both the configured values and
// those the coming race runs at).
void apply_track_settings(const TrackSettingsList& tracks);
// Whether any track's difficulty or laps differ (the changed bytes do not count).
bool track_settings_differ(const TrackSettingsList& a, const TrackSettingsList& b);

} // namespace tvl

namespace tvl::cgm {

// The name field's filter: a typed character as it is stored, or 0 when it is dropped.
char filter_name_char(char c);

class GameplaySettingsPage final : public GameplayPageBase {
public:
  GameplaySettingsPage(UiContext* ctx, Config* config, AssetStore* assets);

  void load() override;
  void draw() override;
  void commit() override;
  void apply() override;
  void revert() override;
  void update_dirty() override;

  GameplaySettings working;
  std::array<std::string, 9> color_labels;
  bool extra_set_installed = false;
};

} // namespace tvl::cgm

namespace tvl::neov {

// Copies the plain options and track table; the cheat sets too when the records differ.
void copy_gameplay_settings(GameplaySettings& to, const GameplaySettings& from);

class GameplaySettingsPage final : public GameplayPageBase {
public:
  GameplaySettingsPage(UiContext* ctx, Config* config, AssetStore* assets)
      : GameplayPageBase(ctx, config, assets) {}

  void load() override;
  void draw() override;
  void commit() override;
  void apply() override;
  void revert() override;
  void update_dirty() override;

  bool arenaline_installed() const;

  GameplaySettings working;
};

} // namespace tvl::neov
