// The pause menu over a running game: the game's emblem and a column of buttons.
#include "app/pause_menu.hpp"

#include "core/app_globals.hpp"
#include "core/version.hpp"
#include "game/race_state.hpp"
#include "ui/ui_widgets.hpp"

#include <algorithm>

namespace tvl {

PauseMenuWindow::PauseMenuWindow(UiContext* ctx) : UiWindow(ctx, PauseMenu) {}

void PauseMenuWindow::pause_button(const char* label, UiAction action) {
  const float s = ctx->interface_scale * fit;
  const ImVec2 size(256.0f * s, 52.0f * s);
  ImGui::PushFont(ctx->fonts[UiFont::menu]);
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.0f, 0.0f, 0.0f, 0.96f));
  const ui::CenterRegion region;
  ImVec2 saved;
  ui::begin_measure(saved);
  ImGui::Button(label, size);
  const ImVec2 measured = ui::end_measure();
  region.begin_item(saved.y, measured.x);
  if (ImGui::Button(label, size)) ctx->actions->push(action);
  ui::CenterRegion::end_item();
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

void PauseMenuWindow::draw(bool* open) {
  if (open == nullptr || !*open) return;
  // The wait on the grid and the start countdown belong to the race: were they not, the last
  // button would turn from "Quit Game" into "Quit Race" under the pointer as the race starts.
  const std::uint16_t mode = game::game_mode;
  const bool racing = mode == 8 || mode == 13 || mode == 14;
  const ImVec2 v = ImGui::GetMainViewport()->Size;
  ImGui::SetNextWindowPos(ImVec2(v.x / 2.0f, v.y / 2.0f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.0f, 0.0f, 0.0f, 0.94f));
  ImGui::SetNextWindowSize(v, ImGuiCond_Always);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoBringToFrontOnFocus;
  if (ImGui::Begin("##Menu", open, flags)) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float s = ctx->interface_scale;
    // The buttons and the version line come first: the emblem takes the height left to it, and
    // in a window too small even for them everything shrinks until the last button shows whole.
    const ImVec2 room(v.x - 2.0f * style.WindowPadding.x, v.y - 2.0f * style.WindowPadding.y);
    const float spacing = 7.0f * style.ItemSpacing.y;
    const float shrinking = 2.0f * ImGui::GetFontSize() + 4.0f * 52.0f * s;
    fit = std::clamp(std::min((room.y - spacing) / shrinking, room.x / (256.0f * s)), 0.1f, 1.0f);
    ImGui::SetWindowFontScale(fit);
    const float side =
        std::max(0.0f, std::min({ui::emblem_size.y, room.y - spacing - shrinking * fit, room.x}));
    const ImVec2 emblem_size(side, side);
    const float h = spacing + shrinking * fit + side;
    ImGui::SetCursorPosY(std::max(style.WindowPadding.y, v.y / 2.0f - h / 2.0f));

    const ui::CenterRegion region;
    const UiImage& emblem = ctx->ui_images[active_game.load() == 2 ? 1 : 0];
    ImVec2 saved;
    ui::begin_measure(saved);
    ImGui::Dummy(emblem_size);
    region.begin_item(saved.y, ui::end_measure().x);
    ImGui::Image(emblem.texture, emblem_size, emblem.uv0, emblem.uv1);
    ui::CenterRegion::end_item();
    ImGui::PushFont(ctx->fonts.regular);
    ui::begin_measure(saved);
    ImGui::TextUnformatted(version_number);
    region.begin_item(saved.y, ui::end_measure().x);
    ImGui::TextUnformatted(version_number);
    ui::CenterRegion::end_item();
    ImGui::PopFont();
    ImGui::NewLine();

    const std::uint8_t game = active_game.load();
    const std::uint8_t game_settings =
        game == 1 ? CgmGameSettings : (game == 2 ? NeovGameSettings : SystemSettings);
    pause_button(racing ? "Back" : "Resume", UiAction::close_window(TopWindow));
    // The keyboard and the pad start from the first button: left to itself the navigation
    // would start from the last, where a press of the action quits.
    ImGui::SetItemDefaultFocus();
    pause_button("Game Settings", UiAction::open_window(game_settings));
    pause_button("System Settings", UiAction::open_window(SystemSettings));
    if (racing)
      pause_button("Quit Race", UiAction::quit_race());
    else
      pause_button("Quit Game", UiAction::quit());
  }
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
}

} // namespace tvl
