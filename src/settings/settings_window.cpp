// The settings-window frame: tabbed pages with the Close / Revert / Apply bar and its prompts,
// and the per-game settings window base.
#include "settings/settings_window.hpp"

#include "core/config.hpp"
#include "ui/ui_action.hpp"
#include "ui/ui_widgets.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>

namespace tvl {

namespace {

// Places a row of equally wide buttons centred in the current window.
void centre_button_row(int count) {
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // There is one gap fewer than there are buttons: three buttons of width 100 with a spacing of 10
  // need 320.
  const float width =
      static_cast<float>(count) * ui::dialog_button_size.x + static_cast<float>(count - 1) * spacing;
  const float avail = ImGui::GetContentRegionAvail().x;
  // With 500 available, that row moves right by 90. A window too narrow for the row keeps the
  // cursor where it is, as a negative shift would push buttons off the left edge.
  if (avail > width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - width) / 2.0f);
}

} // namespace

SettingsWindow::SettingsWindow(UiContext* ctx, std::uint8_t kind, Config* config, std::string title)
    : UiWindow(ctx, kind), config(config), title(std::move(title)) {}

bool SettingsWindow::has_unapplied_changes() const {
  // Stops at the first dirty page. It trusts what the pages report and does not call update_dirty
  // itself.
  for (SettingsPage* page : pages())
    if (page->is_dirty()) return true;
  return false;
}

bool SettingsWindow::can_close() {
  const bool dirty = has_unapplied_changes();
  // Refusing to close also arms the prompt. The popup itself is opened later by draw_action_bar,
  // because ImGui ties a popup's identity to the window being drawn at the time.
  if (dirty) close_prompt_pending = true;
  return !dirty;
}

void SettingsWindow::apply() {
  for (SettingsPage* page : pages()) {
    if (!page->is_dirty()) continue;
    {
      // The simulation thread changes a few configuration members while a game runs.
      std::lock_guard lock(config->mutex());
      page->commit();
    }
    // Runs after commit, since it pushes the committed values, and outside the locked scope, so
    // the configuration mutex is not held while the program takes them up.
    page->apply();
    // Compares again after the commit, so the Revert and Apply buttons follow what the
    // configuration now holds.
    page->update_dirty();
  }
  // The settings are in use either way; a failed save is shown, and tried again at exit.
  try {
    // One save covers all the pages committed above, and it is reached even when none of them was
    // dirty.
    config->save();
  } catch (const config_error& e) {
    spdlog::error("{}", e.what());
    save_error = e.what();
  }
}

void SettingsWindow::revert() {
  for (SettingsPage* page : pages()) {
    if (!page->is_dirty()) continue;
    {
      // The pages reload from the configuration here, so the lock keeps the simulation thread from
      // changing it halfway through a read.
      std::lock_guard lock(config->mutex());
      page->revert();
    }
    page->update_dirty();
  }
}

float SettingsWindow::action_bar_reserve() const { return ui::action_bar_reserve(ctx->interface_scale); }

void SettingsWindow::draw_action_bar() {
  ImGui::Separator();
  if (!ui::begin_action_bar(3)) return;

  // Taken once for the whole bar. If the close prompt below applies or discards the edits, the
  // Revert and Apply buttons still use this value until the next frame.
  const bool dirty = has_unapplied_changes();
  if (ui::font_button("Close", ctx->fonts.regular, UiMetrics::action_button_size)) {
    if (dirty)
      ImGui::OpenPopup("Close Without Applying");
    else
      ctx->actions->push(UiAction::close_window(kind));
  }
  // Picks up a refusal from can_close. The flag is cleared even if the prompt is already open, so
  // one refused close cannot bring the prompt back later.
  if (close_prompt_pending) {
    if (!ImGui::IsPopupOpen("Close Without Applying")) ImGui::OpenPopup("Close Without Applying");
    close_prompt_pending = false;
  }
  // Both prompts are drawn on every pass, in the same window and table cell that open them, so
  // that the popup names resolve to the same ids.
  draw_close_prompt();
  draw_save_error();

  ImGui::TableSetColumnIndex(2);
  ImGui::BeginDisabled(!dirty);
  if (ui::font_button("Revert", ctx->fonts.regular, UiMetrics::action_button_size))
    ImGui::OpenPopup("Revert");
  ImGui::EndDisabled();
  draw_revert_prompt();

  ImGui::TableSetColumnIndex(3);
  ImGui::BeginDisabled(!dirty);
  if (ui::font_button("Apply", ctx->fonts.regular, UiMetrics::action_button_size)) apply();
  ImGui::EndDisabled();

  ui::end_action_bar();
}

void SettingsWindow::draw_close_prompt() {
  ui::centre_next_window();
  if (!ui::begin_modal("Close Without Applying", *ctx)) return;
  ui::text_centered("There are unapplied settings.");
  ui::text_centered("Would you like to apply or discard the changes?");
  ui::text_centered("Press \"Cancel\" to return to the settings window.");
  ImGui::Separator();
  centre_button_row(3);
  if (ImGui::Button("Cancel", ui::dialog_button_size)) ImGui::CloseCurrentPopup();
  ImGui::SameLine();
  if (ImGui::Button("Discard", ui::dialog_button_size)) {
    // Reverting comes before the close request, so the pages have dropped their edits by the time
    // the window goes away.
    revert();
    ImGui::CloseCurrentPopup();
    ctx->actions->push(UiAction::close_window(kind));
  }
  ImGui::SameLine();
  // True only in the popup's first frame. Focus goes to the next item, making "Apply" the keyboard
  // default; setting it every frame would stop the user from moving to another button.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  if (ImGui::Button("Apply", ui::dialog_button_size)) {
    apply();
    // The prompt closes even when the save failed, which makes way for the error popup that
    // draw_action_bar draws right after this one.
    ImGui::CloseCurrentPopup();
    // A failed save keeps the window open to say so.
    if (save_error.empty()) ctx->actions->push(UiAction::close_window(kind));
  }
  ui::end_modal();
}

void SettingsWindow::draw_save_error() {
  if (save_error.empty()) return;
  // Reopened for as long as the message is set, so the popup lasts until its "Close" button clears
  // the text.
  if (!ImGui::IsPopupOpen("Settings Not Saved")) ImGui::OpenPopup("Settings Not Saved");
  ui::centre_next_window();
  if (!ui::begin_modal("Settings Not Saved", *ctx)) return;
  ui::text("The settings are in use, but they could not be saved:");
  // The wrap position follows the interface scale: 500 at scale 1, 750 at scale 1.5.
  ImGui::PushTextWrapPos(500.0f * ctx->interface_scale);
  ui::text(save_error);
  ImGui::PopTextWrapPos();
  ImGui::Separator();
  centre_button_row(1);
  if (ImGui::Button("Close", ui::dialog_button_size)) {
    save_error.clear();
    ImGui::CloseCurrentPopup();
  }
  ui::end_modal();
}

void SettingsWindow::draw_revert_prompt() {
  ui::centre_next_window();
  if (!ui::begin_modal("Revert", *ctx)) return;
  ui::text_centered("Undo all unapplied changes to settings?");
  ImGui::Separator();
  centre_button_row(2);
  if (ImGui::Button("Cancel", ui::dialog_button_size)) ImGui::CloseCurrentPopup();
  ImGui::SameLine();
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  if (ImGui::Button("Revert", ui::dialog_button_size)) {
    revert();
    ImGui::CloseCurrentPopup();
  }
  ui::end_modal();
}

bool SettingsWindow::begin_frame_window(bool* keep) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const float s = ctx->interface_scale;
  // The pivot of 0.5 puts the window's middle, not its corner, on the viewport's centre.
  // ImGuiCond_Always repeats this each frame, so the window follows a resized viewport.
  ImGui::SetNextWindowPos(
      ImVec2(viewport->Pos.x + viewport->Size.x * 0.5f, viewport->Pos.y + viewport->Size.y * 0.5f),
      ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // On a 1920 x 1080 viewport, scale 1 gives 1200 x 1000, while scale 1.5 gives 1800 x 1080
  // because the height is cut to the viewport.
  ImGui::SetNextWindowSize(
      ImVec2(std::min(1200.0f * s, viewport->Size.x), std::min(1000.0f * s, viewport->Size.y)),
      ImGuiCond_Always);
  return ui::begin_window(title.c_str(), ctx->fonts.semibold, keep,
                          ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                              ImGuiWindowFlags_NoSavedSettings);
}

void SettingsWindow::end_frame_window(bool keep) {
  ImGui::End();
  // The title bar's close button asks like "Close" does, so unapplied edits are never dropped.
  if (!keep) ctx->actions->push(UiAction::request_close_window(kind));
}

void SettingsWindow::draw_page_content(SettingsPage& page, float reserved) {
  // A negative height means "all that remains except this much", which leaves the reserved strip
  // free for the action bar.
  if (ImGui::BeginChild("ScrollingRegion", ImVec2(0.0f, -reserved), false,
                        ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoSavedSettings |
                            ImGuiWindowFlags_NavFlattened)) {
    const float spacer = ImGui::GetStyle().ItemSpacing.y * 0.25f;
    ImGui::Dummy(ImVec2(0.0f, spacer));
    page.draw();
    ImGui::Dummy(ImVec2(0.0f, spacer));
  }
  // ImGui requires EndChild even when BeginChild returned false, so it stays outside the
  // condition.
  ImGui::EndChild();
}

GameSettingsWindow::GameSettingsWindow(UiContext* ctx, std::uint8_t kind, Config* config)
    : SettingsWindow(ctx, kind, config, make_title(kind)) {}

// Static because the constructor calls it to build the base's argument, before any member exists.
// A kind that matches neither game yields "Unknown Settings".
std::string GameSettingsWindow::make_title(std::uint8_t kind) {
  const char* game =
      kind == CgmGameSettings ? "Cragmoor" : (kind == NeovGameSettings ? "Neovista" : "Unknown");
  return fmt::format("{} Settings", game);
}

void GameSettingsWindow::draw(bool* open) {
  if (open == nullptr || !*open) return;
  bool keep = true;
  if (!begin_frame_window(&keep)) return;
  const float reserved = action_bar_reserve();
  if (ui::begin_tab_bar()) {
    for (SettingsPage* page : pages()) draw_page_tab(*page, reserved);
    ImGui::EndTabBar();
  }
  // Drawn after the tab bar has ended, so the same bar serves whichever tab is open and acts on
  // all pages, not just the one shown.
  draw_action_bar();
  end_frame_window(keep);
}

void GameSettingsWindow::draw_page_tab(SettingsPage& page, float reserved) {
  // Only the tab itself is disabled; the scope ends before any page content is drawn.
  ImGui::BeginDisabled(page.disabled);
  const bool open = ui::tab_item(ctx->fonts.regular, page.label, 0);
  ImGui::EndDisabled();
  // EndTabItem may be called only for a tab that reported itself open, hence the early return.
  if (!open) return;
  draw_page_content(page, reserved);
  ImGui::EndTabItem();
}

} // namespace tvl
