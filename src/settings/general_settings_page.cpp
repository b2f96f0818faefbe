// The "General" page: units, the games' text language, the newer game's audio language and the
// explorer mode.
#include "settings/general_settings_page.hpp"

#include "core/app_globals.hpp"
#include "core/config.hpp"
#include "audio/audio_system.hpp"
#include "audio/neov/sound_globals.hpp"
#include "game/live_settings.hpp"
#include "ui/ui_widgets.hpp"

#include <array>

namespace tvl {

namespace {

// The combo index is cast directly to Language and back, so this order must match the
// enumeration's values.
constexpr std::array<const char*, 6> language_labels{"English", "French",   "German",
                                                     "Italian", "Japanese", "Spanish"};
// The choices for speech, which leave out Japanese. Labels are looked up by the language's value
// and not by its position here: Spanish is fifth in this list but takes the sixth label.
constexpr std::array<Language, 5> audio_languages{Language::english, Language::french, Language::german,
                                                  Language::italian, Language::spanish};

} // namespace

// The audio system may be null; apply checks for that before it touches the sound banks.
GeneralSettingsPage::GeneralSettingsPage(UiContext* ctx, Config* config, AudioSystem* audio)
    : SettingsPage(ctx, config, "General", -1), audio(audio) {}

// Takes no lock. revert calls this function as well, and the gameplay pages' reverts run with the
// configuration's lock already held, so a lock taken here could be taken twice.
void GeneralSettingsPage::load() { working = config->general; }

void GeneralSettingsPage::commit() { config->general = working; }

// Compares the four options by value, so setting one back to its saved state makes the page clean
// again.
void GeneralSettingsPage::update_dirty() {
  const GeneralSettings& c = config->general;
  dirty = working.metric != c.metric || working.explorer_mode != c.explorer_mode ||
          working.language != c.language || working.audio_language != c.audio_language;
}

// Works from the configuration, so commit has to come first for new edits to count. The three
// globals are set whichever game is running; the loaded sound banks are the exception, handled
// last.
void GeneralSettingsPage::apply() {
  const GeneralSettings& c = config->general;
  game::metric_units = c.metric;
  game::text_language = static_cast<std::uint8_t>(c.language);
  neov::audio_language = static_cast<std::uint8_t>(c.audio_language);
  // The sound banks follow at once only while the newer game runs.
  if (active_game.load() == 2 && audio != nullptr)
    audio->neov_banks.set_language(static_cast<std::uint8_t>(c.audio_language));
}

void GeneralSettingsPage::draw() {
  const float s = ctx->interface_scale;
  ui::section_header(ctx->fonts.regular, "Language and Units");
  if (ui::begin_middle_table("Language and Units", 410.0f * s)) {
    ui::middle_row();
    bool metric = working.metric != 0;
    if (ImGui::Checkbox("Metric", &metric)) {
      store_edit(working, working.metric, static_cast<std::uint8_t>(metric));
      update_dirty();
    }

    ui::middle_row();
    ui::push_item_width(s, 1.0f);
    // The combo needs an int, so it edits a copy, and the record is written only when the
    // selection changes.
    int language = static_cast<int>(working.language);
    if (ImGui::Combo("Text Language", &language, language_labels.data(),
                     static_cast<int>(language_labels.size()))) {
      store_edit(working, working.language, static_cast<Language>(language));
      update_dirty();
    }
    ImGui::PopItemWidth();
    ui::help_marker(*ctx, {"In-game language. Only affects text and graphics used in the game.",
                           "French, German, Italian, and Spanish will fallback to English when",
                           "playing Cragmoor."});

    ui::middle_row();
    ui::push_item_width(s, 1.0f);
    // The check keeps an out-of-range value from reading past the labels; the preview is then
    // blank. A stored Japanese is in range and is previewed by name, though no entry in the list
    // below is marked as selected.
    const auto current = static_cast<std::size_t>(working.audio_language);
    if (ImGui::BeginCombo("Audio Language",
                          current < language_labels.size() ? language_labels[current] : "")) {
      // The list is built by hand because the choices are not consecutive language values, which a
      // plain combo over the labels would require.
      for (Language option : audio_languages) {
        const bool selected = option == working.audio_language;
        if (ImGui::Selectable(language_labels[static_cast<std::size_t>(option)], selected)) {
          store_edit(working, working.audio_language, option);
          update_dirty();
        }
        if (selected) ImGui::SetItemDefaultFocus();
      }
      ImGui::EndCombo();
    }
    ImGui::PopItemWidth();
    ui::help_marker(*ctx, {"Audio language set for Neovista only. English is",
                           "the only audio language supported in Cragmoor."});
    ImGui::EndTable();
  }

  ui::section_header(ctx->fonts.regular, "Gameplay");
  if (ui::begin_middle_table("Gameplay", 410.0f * s)) {
    ui::middle_row();
    // The flag is stored as a byte, so the checkbox works on a bool and the result is cast back to
    // 0 or 1.
    bool explorer = working.explorer_mode != 0;
    if (ImGui::Checkbox("Explorer Mode (when Drones are disabled)", &explorer)) {
      store_edit(working, working.explorer_mode, static_cast<std::uint8_t>(explorer));
      update_dirty();
    }
    ui::help_marker(*ctx, {"When drones are turned off during car selection, enabling this will",
                           "enable \"Explorer Mode\". This option disables the countdown and sets",
                           "unlimited laps. This feature will be enhanced in the future."});
    ImGui::EndTable();
  }
}

} // namespace tvl
