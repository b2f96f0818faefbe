// The newer game's "Cheats" page.
#include "settings/cheats_page.hpp"

#include "core/app_globals.hpp"
#include "core/config.hpp"
#include "audio/neov/sound_calls.hpp"
#include "neov/cheats.hpp"
#include "ui/ui_widgets.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <string>

namespace tvl::neov {

namespace {

// Unlocks cheats from a typed code or name and switches the unlocked ones on and off. load and
// revert copy the configuration's two sets into unlocked and enabled, the rows drawn by draw edit
// enabled, and commit stores both sets. A typed entry goes from submit_code to unlock, which also
// writes to the configuration immediately, while changes to enabled wait for commit. load,
// update_dirty and unlock take the configuration's lock themselves, so they must not be called
// with it held; revert expects its caller to hold it.
constexpr std::uint8_t not_a_car_class = 255;

// Indexed by the same row as cheat_table and cheat_name, so the order here must follow that table.
constexpr std::array<std::string_view, cheat_count> descriptions{
    "Your car handles as a street racer, whatever car you chose.",
    "Your car handles as a rally racer, whatever car you chose.",
    "Your car handles as a muscle car, whatever car you chose.",
    "Your car handles as a prototype, whatever car you chose.",
    "Your car handles as a hover car, whatever car you chose.",
    "Your car handles as a rocket car, whatever car you chose.",
    "A stuck or wrecked car is not put back on the track by itself.",
    "Crashes do not wreck your car.",
    "Cars fall slowly and fly far off every jump.",
    "The race timer does not run down.",
};

// A name as the code field could hold it: capitals and digits only.
std::string typed_form(std::string_view name) {
  // Uses the field's own filter, so both sides of the comparison in submit_code lose the same
  // characters: "Big Jump-2" becomes "BIGJUMP2".
  std::string out;
  for (char c : name) {
    const char kept = filter_code_char(c);
    if (kept != '\0') out.push_back(kept);
  }
  return out;
}

// Outside game 2 the sound is dropped, while the page itself goes on working.
void play_if_running(SoundCall call) {
  if (active_game.load() == 2) play_sound_call(call);
}

} // namespace

char filter_code_char(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) return c;
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return '\0';
}

// A row past the table gives an empty text instead of reading beyond the array.
std::string_view cheat_description(std::size_t row) { return row < cheat_count ? descriptions[row] : ""; }

CheatsPage::CheatsPage(UiContext* ctx, Config* config) : SettingsPage(ctx, config, "Cheats", -1) {}

CheatsPage::~CheatsPage() { rescramble_cheat_names(); }

// Takes no lock because revert already runs under it; locking here would take the mutex a second
// time.
void CheatsPage::copy_from_config() {
  unlocked = config->neov_gameplay.unlocked_cheats;
  enabled = config->neov_gameplay.enabled_cheats;
}

void CheatsPage::load() {
  std::lock_guard lock(config->mutex());
  copy_from_config();
}

// Runs under the configuration's lock (the settings window takes it).
void CheatsPage::revert() { copy_from_config(); }

void CheatsPage::commit() {
  config->neov_gameplay.set_unlocked_cheats(unlocked);
  config->neov_gameplay.set_enabled_cheats(enabled);
}

// Compares whole sets, so switching a cheat on and then off again leaves the page unchanged.
void CheatsPage::update_dirty() {
  std::lock_guard lock(config->mutex());
  dirty =
      unlocked != config->neov_gameplay.unlocked_cheats || enabled != config->neov_gameplay.enabled_cheats;
}

// Enabling a car modifier first removes every other one, which keeps at most one enabled through
// this path; general cheats stay. With one modifier and one general cheat on, enabling a second
// modifier leaves the general cheat and the new modifier. Whether the code is unlocked is not
// checked here: the page disables locked rows instead.
void CheatsPage::set_cheat_enabled(std::int32_t code, bool car_modifier, bool enable) {
  if (enable && car_modifier) {
    for (const CheatEntry& entry : cheat_table)
      if (entry.car_class != not_a_car_class) enabled.erase(entry.code);
  }
  if (enable)
    enabled.insert(code);
  else
    enabled.erase(code);
}

// A code already unlocked only plays a different sound. The field is emptied in both cases. No
// update_dirty is needed, because the code goes to the working set and the configuration together.
void CheatsPage::unlock(std::int32_t code) {
  if (!unlocked.contains(code)) {
    play_if_running(0x1016);
    unlocked.insert(code);
    // The unlock is the configuration's at once, as one typed on the race keypad is.
    std::lock_guard lock(config->mutex());
    config->neov_gameplay.unlock_cheat(code);
  } else {
    play_if_running(0x34);
  }
  code_text = {};
}

void CheatsPage::submit_code() {
  const std::string_view text(code_text.data());
  // Needed before the digit test, since all_of is true for an empty range and the text would be
  // read as code 0.
  if (text.empty()) return;
  const bool digits = std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  // Digits are parsed as unsigned and then reinterpreted, so "4294967295" becomes -1. The view
  // covers the field up to its terminator, so strtoul stops where the text ends.
  if (digits) {
    // Read as the 32-bit word the keypad makes of the digits (a code may be negative).
    const auto value =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(std::strtoul(text.data(), nullptr, 10)));
    if (is_known_cheat_code(value)) {
      unlock(value);
      return;
    }
  } else {
    // The field keeps only capitals and digits, so a name matches in that form.
    for (std::size_t row = 0; row < cheat_count; ++row) {
      if (typed_form(cheat_name(row)) == text) {
        unlock(cheat_table[row].code);
        return;
      }
    }
  }
  // Reached by unknown numbers and unmatched names alike. The field keeps its text, so a typing
  // slip can be corrected.
  play_if_running(0x9015);
  play_if_running(0x1015);
}

void CheatsPage::draw_cheat_rows(bool car_modifiers) {
  int column = 0;
  for (std::size_t row = 0; row < cheat_count; ++row) {
    const CheatEntry& entry = cheat_table[row];
    // Keeps the rows of one kind: a car class of 255 marks a general cheat, any other value a car
    // modifier.
    if ((entry.car_class != not_a_car_class) != car_modifiers) continue;
    if (column == 0) ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(1 + column);
    // Flips between 0 and 1 for drawn rows only, so skipped entries leave no gaps. Five entries
    // fill two table rows and the left cell of a third.
    column = 1 - column;
    // Locked cheats with names of equal length have identical labels, so the row number is what
    // keeps their widget IDs apart.
    ImGui::PushID(static_cast<int>(row));
    const bool is_unlocked = unlocked.contains(entry.code);
    const std::string_view name = cheat_name(row);
    // A locked cheat shows one question mark per character of its name, without its code.
    const std::string label =
        is_unlocked ? fmt::format("{} - {}", entry.code, name) : std::string(name.size(), '?');
    ImGui::BeginDisabled(!is_unlocked);
    ImGui::PushFont(ctx->fonts[UiFont::mono]);
    const bool on = enabled.contains(entry.code);
    if (car_modifiers) {
      if (ImGui::RadioButton(label.c_str(), on)) {
        // A radio button only reports the click, so passing !on lets a second click switch the
        // active modifier off.
        set_cheat_enabled(entry.code, true, !on);
        update_dirty();
      }
    } else {
      bool checked = on;
      if (ImGui::Checkbox(label.c_str(), &checked)) {
        set_cheat_enabled(entry.code, false, checked);
        update_dirty();
      }
    }
    ImGui::PopFont();
    ImGui::EndDisabled();
    if (is_unlocked) ui::item_tooltip({cheat_description(row)});
    ImGui::PopID();
  }
}

void CheatsPage::draw_cheat_table(bool car_modifiers) {
  const float s = ctx->interface_scale;
  // Both tables are called "Cheats"; the pushed number gives them separate IDs.
  ImGui::PushID(car_modifiers ? 1 : 0);
  if (ImGui::BeginTable("Cheats", 4)) {
    // The two stretching outer columns centre the fixed ones, which is why the rows start at
    // column 1.
    ImGui::TableSetupColumn("##left", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableSetupColumn("##first", ImGuiTableColumnFlags_WidthFixed, 310.0f * s);
    ImGui::TableSetupColumn("##second", ImGuiTableColumnFlags_WidthFixed, 310.0f * s);
    ImGui::TableSetupColumn("##right", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    draw_cheat_rows(car_modifiers);
    ImGui::EndTable();
  }
  ImGui::PopID();
}

void CheatsPage::draw() {
  ui::section_header(ctx->fonts.regular, "Overview");
  if (ui::begin_centered_column(*ctx, 620.0f, "Header")) {
    ImGui::PushTextWrapPos(0.0f);
    ui::text("Cheat codes include modifiers to your car during gameplay, replacing the selected handling, as "
             "well as general modifiers that can affect anything.");
    ImGui::Spacing();
    ui::hint_text(false,
                  "In a future update, Fast Times will be recorded for cheats, separate from the existing "
                  "\"Solo\" and \"Linked\" modes. Currently, they are not recorded.");
    ImGui::Spacing();
    ui::text("To unlock cheats, their code may be entered below or during a race with the number pad. Once "
             "unlocked, they may be selected here, removing the need to enter the code during every race.");
    ImGui::Spacing();
    ui::text("During the countdown of a race, a message will appear indicating what cheats are enabled.");
    ImGui::PopTextWrapPos();
    ui::end_centered_column();
  }

  ui::section_header(ctx->fonts.regular, "Unlock");
  if (ui::begin_centered_column(*ctx, 465.0f, "UnlockTable")) {
    const bool all = all_unlocked();
    ImGui::BeginDisabled(all);
    // Grouping makes label, field and button a single item, so the hover test after EndGroup
    // covers all three. It needs AllowWhenDisabled, as the tooltip appears only while they are
    // disabled.
    ImGui::BeginGroup();
    ImGui::AlignTextToFramePadding();
    ui::text("Cheat Code");
    ImGui::SameLine();
    ImGui::PushFont(ctx->fonts[UiFont::mono]);
    ImGui::SetNextItemWidth(232.5f);
    if (ImGui::InputText("##Code", code_text.data(), code_text.size(),
                         ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackCharFilter,
                         ui::char_filter<filter_code_char>)) {
      submit_code();
      // Enter takes the focus off the field, and -1 gives it back to that previous item for the
      // next code. The test is made afresh because submit_code may just have unlocked the last
      // cheat.
      if (!all_unlocked()) ImGui::SetKeyboardFocusHere(-1);
    }
    ImGui::PopFont();
    ImGui::SameLine();
    if (ImGui::Button("Enter")) submit_code();
    ImGui::EndGroup();
    if (all && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("All cheats have been unlocked.");
    ImGui::EndDisabled();
    ui::end_centered_column();
  }

  ui::section_header(ctx->fonts.regular, "Car Modifiers");
  ui::centered_wrapped_text(*ctx,
                            "Only one car modifier can be enabled at a time. Click again to disable it.");
  draw_cheat_table(true);
  ui::section_header(ctx->fonts.regular, "Other");
  draw_cheat_table(false);
}

} // namespace tvl::neov
