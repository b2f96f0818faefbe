// The "Audio" page: the game, attract and background volumes, reverb and the newer game's
// stereo compressor; committing pushes the levels into the running game's sound.
#include "settings/audio_settings_page.hpp"

#include "core/app_globals.hpp"
#include "core/config.hpp"
#include "audio/audio_system.hpp"
#include "audio/neov/master_volume.hpp"
#include "ui/ui_widgets.hpp"

#include <algorithm>
#include <cmath>

namespace tvl {

// Edits a working copy of the audio settings and applies it on commit. load fills working from the
// configuration, draw stores each widget's change in it and refreshes dirty, and commit copies the
// whole record back before passing values to the sound of the active game. The audio pointer may
// be null, in which case commit only updates the configuration.
AudioSettingsPage::AudioSettingsPage(UiContext* ctx, Config* config, AudioSystem* audio)
    : SettingsPage(ctx, config, "Audio", -1), audio(audio) {}

void AudioSettingsPage::load() { working = config->audio; }

// Compares field by field against the configuration, so moving a control back to its saved value
// clears dirty again. A setting added to the page has to be added here too, or its edits go
// unnoticed.
void AudioSettingsPage::update_dirty() {
  const AudioSettings& c = config->audio;
  dirty = working.game_volume != c.game_volume || working.attract_volume != c.attract_volume ||
          working.background_volume != c.background_volume ||
          working.match_attract_to_game_volume != c.match_attract_to_game_volume ||
          working.reverb != c.reverb || working.stereo_compressor_neovis != c.stereo_compressor_neovis;
}

void AudioSettingsPage::commit() {
  config->audio = working;
  if (audio == nullptr) return;
  // Set before the game is looked at, so the compressor choice reaches the device whichever game
  // is active.
  audio->device.set_stereo_compressor(working.stereo_compressor_neovis);
  // Loaded once so that both branches below judge the same value even if the active game changes
  // meanwhile.
  const std::uint8_t game = active_game.load();
  if (game == 2) {
    audio->neov_volume.reverb = working.reverb;
    audio->neov_volume.background_volume = working.background_volume;
    neov::send_master_volume(working);
  } else if (game == 1 && audio->has_game_audio(1)) {
    // Maps 0..1 to whole levels 0..120, rounding to nearest: 0.5 gives 60, and 0.333 gives 39.96,
    // hence 40.
    const int game_level = static_cast<int>(std::lroundf(working.game_volume * 120.0f));
    const int attract_level = static_cast<int>(std::lroundf(working.attract_volume * 120.0f));
    // Written only when the rounded level differs: going from 0.500 to 0.501 gives 60.12, still
    // 60, and leaves the field untouched.
    if (audio->cgm_volume.game_level != game_level) audio->cgm_volume.game_level = game_level;
    if (audio->cgm_volume.attract_level != attract_level) audio->cgm_volume.attract_level = attract_level;
    audio->cgm_volume.reverb = working.reverb;
  }
}

void AudioSettingsPage::draw() {
  const float s = ctx->interface_scale;
  ui::section_header(ctx->fonts.regular, "Output Settings");
  // The early return skips EndTable, which may only be called when the table was begun.
  if (!ui::begin_middle_table("Output", 510.0f * s)) return;
  auto row = ui::middle_row;
  // Every volume edit on the page passes through this clamp, so a widget value outside 0..1 is
  // never stored.
  auto edit_volume = [this](float& field, float value) {
    store_edit(working, field, std::clamp(value, 0.0f, 1.0f));
  };
  // Taken before the widgets run, so a click on the checkbox below affects the two sliders from
  // the next frame on.
  const bool matched = working.match_attract_to_game_volume != 0;

  row();
  ui::hint_text(false,
                "There is a bug with audio mixing in Cragmoor.\nThe maximum volume is lower to reduce audio "
                "clipping.");
  ImGui::Dummy(ImGui::GetStyle().ItemSpacing);

  row();
  float volume = working.game_volume;
  if (ui::percent_slider("Game Volume", &volume, 0.0f, 1.0f, 0.001f)) {
    edit_volume(working.game_volume, volume);
    // While matched, the attract slider is disabled and its value follows this one.
    if (matched) edit_volume(working.attract_volume, volume);
    update_dirty();
  }

  row();
  ImGui::BeginDisabled(matched);
  volume = working.attract_volume;
  if (ui::percent_slider("Attract Volume", &volume, 0.0f, 1.0f, 0.001f)) {
    edit_volume(working.attract_volume, volume);
    update_dirty();
  }
  ImGui::EndDisabled();

  row();
  bool match = matched;
  if (ImGui::Checkbox("Match Attract to Game Volume", &match)) {
    // Runs on ticking and unticking alike. Ticking makes the two volumes equal at once, without
    // waiting for the game slider to move; after unticking, the attract volume can be moved away
    // from that value.
    edit_volume(working.attract_volume, working.game_volume);
    store_edit(working, working.match_attract_to_game_volume, static_cast<std::uint8_t>(match));
    update_dirty();
  }

  row();
  volume = working.background_volume;
  if (ui::percent_slider("Background Volume", &volume, 0.0f, 1.0f, 0.001f)) {
    edit_volume(working.background_volume, volume);
    update_dirty();
  }
  ui::help_marker(*ctx, {"Volume the game is set to when its window loses focus or is minimized."});

  row();
  bool reverb = working.reverb != 0;
  if (ImGui::Checkbox("Reverb", &reverb)) {
    store_edit(working, working.reverb, static_cast<std::uint8_t>(reverb));
    update_dirty();
  }

  row();
  bool compressor = working.stereo_compressor_neovis != 0;
  if (ImGui::Checkbox("Stereo Dynamic Range Compression", &compressor)) {
    store_edit(working, working.stereo_compressor_neovis, static_cast<std::uint8_t>(compressor));
    update_dirty();
  }
  ui::help_marker(*ctx, {"Only enables it for stereo (2.0) audio systems while playing Neovista.",
                         "This will make quieter sounds louder and louder sounds quieter.",
                         "Depending on your system, audio clipping may be more apparent if disabled."});
  ImGui::EndTable();
}

} // namespace tvl
