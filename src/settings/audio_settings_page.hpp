// The "Audio" page: the game, attract and background volumes, reverb and the newer game's
// stereo compressor; committing pushes the levels into the running game's sound.
#pragma once

#include "core/settings_records.hpp"
#include "settings/settings_page.hpp"

namespace tvl {

class AudioSystem;

class AudioSettingsPage final : public SettingsPage {
public:
  AudioSettingsPage(UiContext* ctx, Config* config, AudioSystem* audio);

  void load() override;
  void draw() override;
  void commit() override;
  void revert() override { load(); }
  void update_dirty() override;

  AudioSystem* audio;
  AudioSettings working;
};

} // namespace tvl
