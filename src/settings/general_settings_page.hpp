// The "General" page: units, the games' text language, the newer game's audio language and the
// explorer mode.
#pragma once

#include "core/settings_records.hpp"
#include "settings/settings_page.hpp"

namespace tvl {

class AudioSystem;

class GeneralSettingsPage final : public SettingsPage {
public:
  GeneralSettingsPage(UiContext* ctx, Config* config, AudioSystem* audio);

  void load() override;
  void draw() override;
  void commit() override;
  void apply() override;
  void revert() override { load(); }
  void update_dirty() override;

  AudioSystem* audio;
  GeneralSettings working;
};

} // namespace tvl
