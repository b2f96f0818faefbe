// The "Gameplay" pages of both games' settings windows.
#include "settings/gameplay_pages.hpp"

#include "core/asset_store.hpp"
#include "core/asset_types.hpp"
#include "core/config.hpp"
#include "cgm/race_state.hpp"
#include "game/race_route.hpp"
#include "game/race_state.hpp"
#include "neov/record_globals.hpp"
#include "neov/recent_times.hpp"
#include "ui/ui_widgets.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace tvl {

namespace {

// The position in this array is the stored difficulty byte. The clamps to 7 in draw_tracks and
// apply_track_settings follow from its length, so a change to the number of labels must reach them
// as well.
constexpr std::array<const char*, 8> difficulty_labels{"Easiest (0)", "Easier (1)",      "Easy (2)",
                                                       "Medium (3)",  "Medium-Hard (4)", "Hard (5)",
                                                       "Harder (6)",  "Hardest (7)"};

// The changed byte is set only when the value really differs, and it is not cleared here: storing
// 3 over 3 leaves it alone, storing 4 over 3 sets it to 1. T is deduced from both field and value,
// so callers cast the value to the field's exact type.
template <class T>
void store_value(std::uint8_t& changed, T& field, T value) {
  if (field == value) return;
  field = value;
  changed = 1;
}

// Works on a bool copy because the records keep flags as bytes. Any nonzero byte shows as checked,
// and a click writes back exactly 0 or 1. The return value tells the caller that a click happened,
// which is its cue to call update_dirty.
bool flag_checkbox(const char* label, std::uint8_t& changed, std::uint8_t& field) {
  bool on = field != 0;
  if (!ImGui::Checkbox(label, &on)) return false;
  store_value(changed, field, static_cast<std::uint8_t>(on));
  return true;
}

} // namespace

// Edits go straight into the table passed in, which for both pages is the one inside their working
// copy. Each edit then calls the virtual update_dirty, so the page that owns the table compares it
// with the configuration.
void GameplayPageBase::draw_tracks(TrackSettingsList& tracks) {
  const float s = ctx->interface_scale;
  ui::section_header(ctx->fonts.regular, "Tracks");
  // When BeginTable returns false nothing was opened, so EndTable must not be called and the early
  // return is required.
  if (!ImGui::BeginTable("Tracks", 5)) return;
  // The first and last columns stay empty and stretch with equal weight, which keeps the three
  // fixed columns centred at any window width.
  ImGui::TableSetupColumn("##left", ImGuiTableColumnFlags_WidthStretch, 1.0f);
  ImGui::TableSetupColumn("##track", ImGuiTableColumnFlags_WidthFixed, 88.0f * s);
  ImGui::TableSetupColumn("##difficulty", ImGuiTableColumnFlags_WidthFixed, 268.0f * s);
  ImGui::TableSetupColumn("##laps", ImGuiTableColumnFlags_WidthFixed, 168.0f * s);
  ImGui::TableSetupColumn("##right", ImGuiTableColumnFlags_WidthStretch, 1.0f);
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    TrackSettings& track = tracks[i];
    // Every row uses the same widget labels. Without an ID per row, ImGui would treat all the
    // "Difficulty" combos as one widget, and the laps fields likewise.
    ImGui::PushID(static_cast<int>(i));
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(1);
    ImGui::AlignTextToFramePadding();
    ui::text_right_aligned_int("Track {}", static_cast<int>(i) + 1);

    ImGui::TableSetColumnIndex(2);
    ImGui::SetNextItemWidth(160.0f * s);
    // The clamp keeps the combo index inside the labels and affects only what is shown: a stored
    // 12 appears as "Hardest (7)" and stays 12 in the record until another entry is picked.
    int difficulty = std::min<int>(track.difficulty, 7);
    if (ImGui::Combo("Difficulty", &difficulty, difficulty_labels.data(),
                     static_cast<int>(difficulty_labels.size()))) {
      store_value(track.changed, track.difficulty, static_cast<std::uint8_t>(difficulty));
      update_dirty();
    }
    ui::help_marker(*ctx, {"Difficulty affects how much time is received per checkpoint. The easier ",
                           "settings give the most time while the harder settings give the least time.",
                           "This does not affect drone difficulty currently."});

    ImGui::TableSetColumnIndex(3);
    ImGui::SetNextItemWidth(120.0f * s);
    // The field edits a local copy, so a number that is out of range while being typed does not
    // reach the record. Typing 0 stores 1 and typing 150 stores 99. Stepping down from 1 gives 0,
    // which is clamped back to 1, and store_value then sees no change.
    std::uint8_t laps = track.laps;
    const std::uint8_t step = 1;
    if (ImGui::InputScalar("Laps", ImGuiDataType_U8, &laps, &step, &step)) {
      store_value(track.changed, track.laps, std::clamp<std::uint8_t>(laps, 1, 99));
      update_dirty();
    }
    ImGui::PopID();
  }
  ImGui::EndTable();
}

// The ranges are enforced again because the table comes from the configuration and may hold values
// that were not entered through draw_tracks. A difficulty of 9 reaches the game as 7, laps of 0 as
// 1 and laps of 200 as 99, while the table itself is left as it was.
void apply_track_settings(const TrackSettingsList& tracks) {
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    const auto difficulty = static_cast<std::uint8_t>(std::min<int>(tracks[t].difficulty, 7));
    const auto laps = static_cast<std::uint8_t>(std::clamp<int>(tracks[t].laps, 1, 99));
    game::track_difficulty[t] = game::configured_track_difficulty[t] = difficulty;
    game::track_laps[t] = game::configured_track_laps[t] = laps;
  }
}

// Compares the stored bytes without clamping, so difficulties 9 and 7 count as different even
// though apply_track_settings would send 7 to the game for both.
bool track_settings_differ(const TrackSettingsList& a, const TrackSettingsList& b) {
  for (std::size_t t = 0; t < a.size(); ++t)
    if (a[t].difficulty != b[t].difficulty || a[t].laps != b[t].laps) return true;
  return false;
}

} // namespace tvl

namespace tvl::cgm {

// A '!' from the sanitizer is turned into 0, so the field never accepts that character. Any other
// result passes through and may differ from the character typed.
char filter_name_char(char c) {
  const char clean = sanitize_default_name_char(c);
  return clean == '!' ? '\0' : clean;
}

GameplaySettingsPage::GameplaySettingsPage(UiContext* ctx, Config* config, AssetStore* assets)
    : GameplayPageBase(ctx, config, assets) {}

// The installed bit is read once here and kept in extra_set_installed, which draw and apply then
// use, so a set installed later is noticed at the next load.
void GameplaySettingsPage::load() {
  {
    // The inner scope releases the lock as soon as the record is copied, since the rest of the
    // function does not touch the configuration.
    std::lock_guard lock(config->mutex());
    working = config->cgm_gameplay;
  }
  extra_set_installed = assets != nullptr && (assets->installed_bits.load() & cgm_extra_set_bit) != 0;
  // All nine labels are assigned afresh on each load, so the suffix added below cannot pile up or
  // outlast the installation of the set.
  for (int c = 0; c < 9; ++c) color_labels[std::size_t(c)] = std::string(car_color_display_name(c));
  if (!extra_set_installed) color_labels[8] += " (Unavailable)";
}

// Runs under the configuration's lock (the settings window takes it).
void GameplaySettingsPage::revert() { working = config->cgm_gameplay; }

// Like revert, this takes no lock itself, so the caller has to hold it. Fields are copied one by
// one instead of assigning the whole record, which lets the changed byte be merged.
void GameplaySettingsPage::commit() {
  GameplaySettings& c = config->cgm_gameplay;
  c.show_damage = working.show_damage;
  c.retain_damage_after_manual_abort = working.retain_damage_after_manual_abort;
  c.remember_name = working.remember_name;
  c.car_color = working.car_color;
  c.default_name = working.default_name;
  c.tracks = working.tracks;
  // Merging keeps a mark that is already set in the configuration: 1 there and 0 in the working
  // copy still gives 1, where a plain assignment would lose it.
  c.changed |= working.changed;
}

// Reads the configuration and not the working copy, so edits made on the page take effect only if
// commit has run first.
void GameplaySettingsPage::apply() {
  const GameplaySettings& c = config->cgm_gameplay;
  apply_track_settings(c.tracks);
  // Clamping comes before the check for the extra set, so an out-of-range value gets the same
  // fallback: 12 becomes 8, and then 0 if the set is not installed. Only the running game gets the
  // fallback; the saved choice is kept.
  auto colour = std::min<std::uint8_t>(static_cast<std::uint8_t>(c.car_color), 8);
  if (colour == 8 && !extra_set_installed) colour = 0;
  car_colour = colour;
  show_damage = c.show_damage;
}

// Compares values instead of trusting the changed byte, so an option switched and switched back
// leaves the page clean although changed stays 1. It takes the configuration's lock, so calling it
// from code already under that lock, such as revert, would lock twice.
void GameplaySettingsPage::update_dirty() {
  std::lock_guard lock(config->mutex());
  const GameplaySettings& c = config->cgm_gameplay;
  dirty = working.show_damage != c.show_damage ||
          working.retain_damage_after_manual_abort != c.retain_damage_after_manual_abort ||
          working.remember_name != c.remember_name || working.car_color != c.car_color ||
          working.default_name != c.default_name || track_settings_differ(working.tracks, c.tracks);
}

// The widgets write to the working copy only, and each accepted edit is followed by update_dirty.
// The configuration stays as it was until commit, and the running game until apply.
void GameplaySettingsPage::draw() {
  const float s = ctx->interface_scale;
  ui::section_header(ctx->fonts.regular, "General");
  if (ui::begin_middle_table("General", 410.0f * s)) {
    ui::middle_row();
    if (flag_checkbox("Show Damage", working.changed, working.show_damage)) update_dirty();

    ui::middle_row();
    if (flag_checkbox("Retain Damage After Manual Abort", working.changed,
                      working.retain_damage_after_manual_abort))
      update_dirty();
    ui::help_marker(*ctx, {"Retains damage if a car is manually aborted. Damage would only be",
                           "reset after a crash. This option enables behavior that matches the",
                           "home version of the game."});

    ui::middle_row();
    ImGui::SetNextItemWidth(200.0f * s);
    // A stored value above 8 is previewed as the last colour, which keeps the index inside the
    // nine labels. The record is not changed by this.
    const auto current = std::min<std::size_t>(static_cast<std::size_t>(working.car_color), 8);
    if (ImGui::BeginCombo("Car Color", color_labels[current].c_str())) {
      for (std::size_t c = 0; c < color_labels.size(); ++c) {
        // Only the last colour depends on the extra set. It stays in the list, greyed out, so that
        // a saved choice of it can still be displayed.
        ImGui::BeginDisabled(c == 8 && !extra_set_installed);
        const bool selected = c == current;
        if (ImGui::Selectable(color_labels[c].c_str(), selected)) {
          store_value(working.changed, working.car_color, static_cast<CarColor>(c));
          update_dirty();
        }
        // Puts the initial focus on the current colour when the list opens, so keyboard and
        // gamepad navigation starts from there.
        if (selected) ImGui::SetItemDefaultFocus();
        ImGui::EndDisabled();
      }
      ImGui::EndCombo();
    }
    ui::help_marker(*ctx, {"Default car color during car select. This value is updated",
                           "automatically when a new color is selected in-game."});

    ui::middle_row();
    if (flag_checkbox("Remember Fast Time Name", working.changed, working.remember_name)) {
      // Switching the option off also drops the stored name, and ticking it again does not bring
      // the name back. The clearing happens before update_dirty so that the comparison already
      // sees the empty name.
      if (working.remember_name == 0 && !working.default_name.empty()) {
        working.default_name.clear();
        working.changed = 1;
      }
      update_dirty();
    }
    ui::help_marker(*ctx, {"Automatically remember and prefill the name entered for a",
                           "fast time. Uncheck to match the original arcade behavior."});

    ui::middle_row();
    ImGui::BeginDisabled(working.remember_name == 0);
    ImGui::SetNextItemWidth(200.0f * s);
    // Room for eight characters and a terminator. The array starts zeroed and at most eight bytes
    // are copied, so the last byte stays 0 even when the stored name is longer; such a name is
    // shown cut and is stored cut only once it is edited.
    std::array<char, 9> name{};
    std::memcpy(name.data(), working.default_name.data(),
                std::min<std::size_t>(working.default_name.size(), 8));
    if (ImGui::InputText("Default Fast Time Name", name.data(), name.size(),
                         ImGuiInputTextFlags_CallbackCharFilter, ui::char_filter<filter_name_char>)) {
      store_value(working.changed, working.default_name, std::string(name.data()));
      update_dirty();
    }
    ImGui::EndDisabled();
    ui::help_marker(*ctx, {"Name automatically entered for a fast time. This value",
                           "is updated to the last entered fast time name when",
                           "\"Remember Fast Time Name\" is checked."});
    ImGui::EndTable();
  }
  draw_tracks(working.tracks);
}

} // namespace tvl::cgm

namespace tvl::neov {

// The test is by address, not by content: two separate records are copied whole even when they are
// equal. Since the copy includes the cheat sets, commit has to rescue the configuration's own sets
// before calling this.
void copy_gameplay_settings(GameplaySettings& to, const GameplaySettings& from) {
  if (&to == &from) return;
  to = from;
}

// Reads the bits at each call, so the page follows an installation from one frame to the next
// without a reload. A missing asset store counts as not installed.
bool GameplaySettingsPage::arenaline_installed() const {
  return assets != nullptr && (assets->installed_bits.load() & arenaline_set_bit) != 0;
}

void GameplaySettingsPage::load() {
  std::lock_guard lock(config->mutex());
  copy_gameplay_settings(working, config->neov_gameplay);
}

// Runs under the configuration's lock (the settings window takes it).
void GameplaySettingsPage::revert() { copy_gameplay_settings(working, config->neov_gameplay); }

// The PIN is dropped here and not when the box is unticked, so unticking and ticking again before
// a commit keeps it. It has to happen before the copy below, or the configuration would still
// receive the old PIN.
void GameplaySettingsPage::commit() {
  if (working.remember_last_player_profile == 0 && working.has_last_player_profile_pin()) {
    working.set_last_player_profile_pin({});
    working.changed = 1;
  }
  // The cheat sets belong to the Cheats page, and a cheat unlocked with the keypad during a race
  // reaches the configuration after this page's copy was taken: keep the configuration's sets.
  GameplaySettings& c = config->neov_gameplay;
  // The sets are moved out, the whole record is overwritten, and then they are moved back. The
  // emptied sets left in between do no harm because the copy replaces them before anything reads
  // them.
  CheatCodeSet unlocked = std::move(c.unlocked_cheats);
  CheatCodeSet enabled = std::move(c.enabled_cheats);
  copy_gameplay_settings(c, working);
  c.unlocked_cheats = std::move(unlocked);
  c.enabled_cheats = std::move(enabled);
}

void GameplaySettingsPage::apply() {
  const GameplaySettings& c = config->neov_gameplay;
  apply_track_settings(c.tracks);
  // The option is a flag but the game works with a win percentage: on gives 15, off gives 0.
  // Applying again with the option unchanged compares 15 with 15 and skips the threshold update,
  // which otherwise runs after the new percentage is stored.
  const std::int32_t percent = c.free_game_ghost != 0 ? 15 : 0;
  if (percent != free_game_percentage) {
    free_game_percentage = percent;
    update_free_game_thresholds();
  }
}

// The cheat sets are left out of the comparison because commit does not take them from this page.
// The PIN is included, so a working copy whose PIN differs from the saved one counts as an edit.
void GameplaySettingsPage::update_dirty() {
  std::lock_guard lock(config->mutex());
  const GameplaySettings& c = config->neov_gameplay;
  dirty = working.variant != c.variant || working.hud_style != c.hud_style ||
          working.select_background != c.select_background ||
          working.remember_last_player_profile != c.remember_last_player_profile ||
          working.last_player_profile_pin != c.last_player_profile_pin ||
          working.drone_car_liveries_from_profile != c.drone_car_liveries_from_profile ||
          working.free_game_ghost != c.free_game_ghost || working.cabinet1_bug_fix != c.cabinet1_bug_fix ||
          working.leader_sound_with_players_drones != c.leader_sound_with_players_drones ||
          working.leader_sound_with_ghosts != c.leader_sound_with_ghosts ||
          working.te_attract_movies != c.te_attract_movies || track_settings_differ(working.tracks, c.tracks);
}

// The installation state is read once per frame, so the background combo and the attract movies
// box agree with each other within a frame.
void GameplaySettingsPage::draw() {
  const float s = ctx->interface_scale;
  const bool arenaline = arenaline_installed();
  ui::section_header(ctx->fonts.regular, "General");
  if (ui::begin_middle_table("General", 430.0f * s)) {
    constexpr std::array<const char*, 2> hud_styles{"Updated", "Original"};
    ui::middle_row();
    ImGui::BeginDisabled(true);
    ImGui::SetNextItemWidth(200.0f * s);
    // The combo is permanently disabled and works on a local index that is not written back, so
    // the stored style is displayed and otherwise left alone.
    int hud = std::min<int>(static_cast<int>(working.hud_style), 1);
    ImGui::Combo("HUD Style", &hud, hud_styles.data(), static_cast<int>(hud_styles.size()));
    ImGui::EndDisabled();
    ui::help_marker(*ctx, {"A future update will enable support for the HUD from the",
                           "original release of Neovista which was later", "changed in Arenaline."});

    ui::middle_row();
    constexpr std::array<const char*, 2> backgrounds{"Default", "Tollen Tournament Network"};
    ImGui::BeginDisabled(!arenaline);
    ImGui::SetNextItemWidth(250.0f * s);
    // Without the Arenaline assets the combo shows "Default" whatever is stored. The stored choice
    // is untouched and shows again once the assets are installed.
    const int background = arenaline ? std::min<int>(static_cast<int>(working.select_background), 1) : 0;
    if (ImGui::BeginCombo("Select Background", backgrounds[std::size_t(background)])) {
      for (int b = 0; b < 2; ++b) {
        ImGui::BeginDisabled(b == 1 && !arenaline);
        if (ImGui::Selectable(backgrounds[std::size_t(b)], b == background)) {
          store_value(working.changed, working.select_background, static_cast<SelectBackground>(b));
          update_dirty();
        }
        ImGui::EndDisabled();
      }
      ImGui::EndCombo();
    }
    ImGui::EndDisabled();
    ui::help_marker(*ctx, {"Requires Arenaline assets. Allows changing the race select",
                           "background to the \"Tollen Tournament Network\" version, which was",
                           "only shown when a tournament was selected."});

    ui::middle_row();
    if (flag_checkbox("Remember Last Player Profile", working.changed, working.remember_last_player_profile))
      update_dirty();
    ui::help_marker(*ctx, {"Remembers the last profile PIN entered between game restarts. When enabled,",
                           "entering the race select screens will present the option to \"Continue\"",
                           "with the last saved profile without requiring the PIN to be entered."});

    ui::middle_row();
    if (flag_checkbox("Drone Cars and Liveries Select from Profile", working.changed,
                      working.drone_car_liveries_from_profile))
      update_dirty();
    ui::help_marker(*ctx, {"Allows drones to select from any available car or livery of the current",
                           "player profile. If not signed in, this allows the drones to select from",
                           "same expanded selection as the player beyond their original limitations."});

    ui::middle_row();
    if (flag_checkbox("Enable \"Free Game\" Ghost", working.changed, working.free_game_ghost)) update_dirty();
    ui::help_marker(*ctx, {"Enables the \"FREE\" game ghost and associated attract screens. Winning",
                           "against the ghost does not result in a special game continuation like in",
                           "the original game. Defaults to a win percentage of 15% when enabled."});

    ui::middle_row();
    if (flag_checkbox("Enable \"Cabinet #1\" Fix", working.changed, working.cabinet1_bug_fix)) update_dirty();
    ui::help_marker(*ctx, {"Enables a fix to car behavior during race start. In the original game,",
                           "when the cabinet is set to #1 and prior to crash or abort, the car will tend",
                           "to continue to turn in the same direction after a jump. With this fix, the",
                           "car will twist back and forth in the air in the same way it would after a",
                           "crash or abort."});

    ui::middle_row();
    if (flag_checkbox("Leader Sound with Players/Drones", working.changed,
                      working.leader_sound_with_players_drones))
      update_dirty();
    ui::help_marker(*ctx, {"Enables the \"LEADER\" sound that is not present in later versions of",
                           "Neov which is triggered when reaching first place.",
                           "This will enable it only when other players or drones are in the race."});

    ui::middle_row();
    if (flag_checkbox("Leader Sound with Ghosts", working.changed, working.leader_sound_with_ghosts))
      update_dirty();
    ui::help_marker(*ctx, {"Enables the \"LEADER\" sound that is not present in later versions of",
                           "Neov which is triggered when reaching first place.",
                           "This will enable it only when playing solo and ghosts are present."});

    ui::middle_row();
    ImGui::BeginDisabled(!arenaline);
    // The box is drawn from a local copy so that it can appear unticked without the assets while
    // the stored option keeps its value. flag_checkbox marks only the throwaway byte, and the real
    // record is marked by store_value when the click counts.
    std::uint8_t shown = arenaline ? working.te_attract_movies : 0;
    std::uint8_t ignored_changed = 0;
    if (flag_checkbox("Arenaline Attract Movies", ignored_changed, shown) && arenaline) {
      store_value(working.changed, working.te_attract_movies, shown);
      update_dirty();
    }
    ImGui::EndDisabled();
    ui::help_marker(*ctx,
                    {"Requires Arenaline assets. During attract mode, play the",
                     "attract movies exclusive to Arenaline.", "Disclaimer: There are no cash prizes."});
    ImGui::EndTable();
  }
  draw_tracks(working.tracks);
}

} // namespace tvl::neov
