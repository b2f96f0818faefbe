// The Save Data window over the newer game's save-data store.
#include "app/save_data_window.hpp"

#include "neov/save_data_store.hpp"
#include "ui/ui_text_format.hpp"
#include "ui/ui_widgets.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <locale>

namespace tvl {

namespace {

// Shows the stored player profiles in a sortable table where the user marks which ones to keep.
// The constructor copies the records and sorting reorders that copy alone; the marks live in the
// store and are looked up by phone, so they follow a profile to its new row. draw() puts up the
// backdrop, the window, the table area and the action row in that order.
int compare_text(const char* a, const char* b, std::size_t limit) { return std::strncmp(a, b, limit); }

template <class T>
int compare_value(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int compare_by(const neov::PlayerProfile& a, const neov::PlayerProfile& b, int column) {
  switch (column) {
    // The array's size bounds the compare, so a name that fills it without a terminating zero is
    // not read past its end. Order goes by byte value: "Zoe" comes before "adam".
    case 0: return compare_text(a.name.data(), b.name.data(), a.name.size());
    case 1: return compare_text(a.phone.data(), b.phone.data(), a.phone.size());
    case 2:
      // Compared as signed 32-bit numbers: a code with bit 31 set counts as negative and sorts
      // before 0.
      return compare_value(static_cast<std::int32_t>(a.last_used), static_cast<std::int32_t>(b.last_used));
    case 3: return compare_value(a.mileage, b.mileage);
    case 4: return compare_value(a.races, b.races);
    default: return 0;
  }
}

void text_in_frame(std::string_view s) {
  ImGui::AlignTextToFramePadding();
  ui::text(s);
}

} // namespace

SaveDataWindow::SaveDataWindow(UiContext* ctx, neov::SaveDataStore* store)
    : UiWindow(ctx, SaveData), store(store) {
  // draw() lists this copy and does not read the records again, so a profile added to the store
  // later does not appear in this window.
  if (store != nullptr) profiles = store->players.records;
}

void SaveDataWindow::sort_profiles(std::vector<neov::PlayerProfile>& list,
                                   const std::vector<SaveDataSortKey>& keys) {
  std::stable_sort(list.begin(), list.end(),
                   [&keys](const neov::PlayerProfile& a, const neov::PlayerProfile& b) {
                     // The first key that tells the two apart decides. A tie on every key gives
                     // false both ways, in descending order too, as std::stable_sort requires, and
                     // leaves the two in their earlier order.
                     for (const SaveDataSortKey& key : keys) {
                       const int c = compare_by(a, b, key.column);
                       if (c != 0) return key.descending ? c > 0 : c < 0;
                     }
                     return false;
                   });
}

std::string SaveDataWindow::masked_pin(std::string_view phone) {
  std::string shown(phone.size(), '*');
  // "1234567890" becomes "********90". The size test keeps size() - 2 from wrapping below zero; a
  // text of one or two characters is shown whole.
  for (std::size_t i = phone.size() > 2 ? phone.size() - 2 : 0; i < phone.size(); ++i) shown[i] = phone[i];
  return shown;
}

void SaveDataWindow::draw(bool* open) {
  if (open == nullptr || !*open) return;
  const float s = ctx->interface_scale;
  const ImVec2 viewport = ImGui::GetMainViewport()->Size;
  const ImVec2 centre(viewport.x / 2.0f, viewport.y / 2.0f);
  if (!draw_backdrop(viewport, centre)) return;
  ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(std::min(1280.0f * s, viewport.x), std::min(768.0f * s, viewport.y)),
                           ImGuiCond_Always);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
  if (!ui::begin_window("Save Data", ctx->font(UiFont::title), nullptr, flags)) return;
  draw_profile_area(s);
  draw_action_row();
  ImGui::End();
}

void SaveDataWindow::draw_profile_area(float s) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // Room kept for draw_action_row(): a negative child height stops that far above the window's
  // lower end. With a spacing of 4 and a frame height of 19 pixels this is 3 * 4 + (19 + 4) = 35.
  const float reserved = 3.0f * style.ItemSpacing.y + ImGui::GetFrameHeightWithSpacing();
  const bool visible =
      ImGui::BeginChild("ProfileTable", ImVec2(0.0f, -reserved), false,
                        ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NavFlattened |
                            ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoSavedSettings);
  // ImGui wants EndChild() even when BeginChild() returned false, so this way out calls it as
  // well.
  if (!visible || store == nullptr) {
    ImGui::EndChild();
    return;
  }
  ImGui::PushTextWrapPos(1280.0f * s - 2.0f * style.ScrollbarSize - 2.0f * style.ItemSpacing.x);
  const std::locale loc = ui::user_locale();
  neov::PlayerStore& players = store->players;

  if (ImGui::Button("Select All")) players.set_keep_all(true);
  ImGui::SameLine();
  if (ImGui::Button("Deselect All")) players.set_keep_all(false);
  ImGui::SameLine();
  ImFont* regular = ctx->font(UiFont::regular);
  if (regular != nullptr) ImGui::PushFont(regular);
  text_in_frame(fmt::format(loc, "Profile count: {:L}  Selected: {:L}", profiles.size(), players.kept_count));
  if (regular != nullptr) ImGui::PopFont();

  const ImGuiTableFlags table_flags = ImGuiTableFlags_Sortable | ImGuiTableFlags_NoSavedSettings |
                                      ImGuiTableFlags_Borders | ImGuiTableFlags_SizingStretchProp |
                                      ImGuiTableFlags_ScrollY;
  if (ImGui::BeginTable("PlayerProfiles", 6, table_flags)) {
    const ImGuiTableColumnFlags indent = ImGuiTableColumnFlags_IndentEnable;
    ImGui::TableSetupColumn("Name", indent, 0.0f, 0);
    ImGui::TableSetupColumn("Pin", indent, 0.0f, 1);
    ImGui::TableSetupColumn(
        "Last Used", indent | ImGuiTableColumnFlags_DefaultSort | ImGuiTableColumnFlags_PreferSortDescending,
        0.0f, 2);
    ImGui::TableSetupColumn("Mileage", indent, 0.0f, 3);
    ImGui::TableSetupColumn("Total Races", indent, 0.0f, 4);
    // Has the same user id as "Name"; NoSort keeps this column out of the sort specs, so key 0
    // there means the name.
    ImGui::TableSetupColumn("Keep", indent | ImGuiTableColumnFlags_NoSort, 0.0f, 0);
    ImGui::TableSetupScrollFreeze(0, 1);
    if (regular != nullptr) ImGui::PushFont(regular);
    ImGui::TableHeadersRow();
    if (regular != nullptr) ImGui::PopFont();

    // ImGui marks the specs dirty on the table's first frame and when a header click changes them,
    // so the list is not sorted on every frame. As the sort is stable, clicking "Name" and then
    // "Mileage" leaves equal mileages in name order.
    if (ImGuiTableSortSpecs* specs = ImGui::TableGetSortSpecs(); specs != nullptr && specs->SpecsDirty) {
      std::vector<SaveDataSortKey> keys;
      for (int i = 0; i < specs->SpecsCount; ++i) {
        const ImGuiTableColumnSortSpecs& spec = specs->Specs[i];
        keys.push_back(
            {static_cast<int>(spec.ColumnUserID), spec.SortDirection == ImGuiSortDirection_Descending});
      }
      sort_profiles(profiles, keys);
      specs->SpecsDirty = false;
    }

    ImFont* mono = ctx->font(UiFont::mono);
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(profiles.size()));
    while (clipper.Step()) {
      for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
        const neov::PlayerProfile& p = profiles[static_cast<std::size_t>(row)];
        // Every row has a checkbox labelled "Keep", so each needs its own id. Taken from the phone
        // and not the row number, it stays with the profile when a sort moves it.
        ImGui::PushID(static_cast<int>(neov::phone_hash(p.phone)));
        ImGui::TableNextRow();
        if (mono != nullptr) ImGui::PushFont(mono);
        if (ImGui::TableSetColumnIndex(0)) text_in_frame(p.name_text());
        // The PIN is the account key: only its last two digits are shown.
        if (ImGui::TableSetColumnIndex(1)) text_in_frame(masked_pin(p.phone_text()));
        if (mono != nullptr) ImGui::PopFont();
        if (ImGui::TableSetColumnIndex(2)) {
          const std::time_t when = neov::minute_code_to_time(p.last_used).time_since_epoch().count();
          // gmtime breaks the time down as UTC, with no shift to the user's time zone; the locale
          // sets only how it is written.
          text_in_frame(fmt::format(loc, "{:%c}", fmt::gmtime(when)));
        }
        if (ImGui::TableSetColumnIndex(3)) text_in_frame(fmt::format(loc, "{:L}", p.mileage));
        if (ImGui::TableSetColumnIndex(4)) text_in_frame(fmt::format(loc, "{:L}", p.races));
        if (ImGui::TableSetColumnIndex(5)) {
          // Read from the store on each frame, so "Select All" and "Deselect All" show here
          // without any state of the window's own.
          bool kept = players.is_kept(p.phone);
          if (ImGui::Checkbox("Keep", &kept)) players.set_kept(p.phone, kept);
        }
        ImGui::PopID();
      }
    }
    ImGui::EndTable();
  }
  ImGui::PopTextWrapPos();
  ImGui::EndChild();
}

void SaveDataWindow::draw_action_row() {
  ImGui::Separator();
  if (!ui::begin_action_bar(1)) return;
  ImFont* regular = ctx->font(UiFont::regular);
  if (regular != nullptr) ImGui::PushFont(regular);
  // Nothing is written here: the marks went into the store as they were clicked, and the button
  // only queues the closing of the window.
  if (ImGui::Button("Save", ui::button_size)) ctx->actions->push(UiAction::close_window(SaveData));
  if (regular != nullptr) ImGui::PopFont();
  ui::end_action_bar();
}

} // namespace tvl
