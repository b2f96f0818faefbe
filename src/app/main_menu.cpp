// The shell's full-screen main menu: the two games' columns, emblems, settings and quit.
#include "app/main_menu.hpp"

#include "core/asset_store.hpp"
#include "core/version.hpp"
#include "game/game_clock.hpp"
#include "render/view_state.hpp"
#include "ui/ui_widgets.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace tvl {

namespace {

constexpr float widest_aspect = 1.7777778f;
constexpr float narrowest_aspect = 0.75f;

ImVec4 colour8(int r, int g, int b, int a) {
  return ImVec4(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                static_cast<float>(b) / 255.0f, static_cast<float>(a) / 255.0f);
}

const ImVec4 past_background = colour8(40, 2, 55, 255);
const ImVec4 future_background = colour8(0, 0, 53, 255);

float column_target(std::uint8_t column) { return column == 0 ? 0.5f : (column == 1 ? 0.0f : 1.0f); }

// Centres the text of the current font across a region at the cursor's height; its left and right
// edges in window pixels.
ImVec2 centred_text(const ui::CenterRegion& region, const char* label) {
  ImVec2 saved;
  ui::begin_measure(saved);
  ImGui::TextUnformatted(label);
  const ImVec2 size = ui::end_measure();
  region.begin_item(saved.y, size.x);
  ImGui::TextUnformatted(label);
  const ImVec2 span(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().x);
  ui::CenterRegion::end_item();
  return span;
}

} // namespace

MainMenuWindow::MainMenuWindow(UiContext* ctx, const AssetStore* asset_store)
    : UiWindow(ctx, MainMenu),
      asset_store(asset_store),
      past_colour(past_background),
      future_colour(future_background) {}

ImU32 MainMenuWindow::background_for_blend(float blend) {
  auto mix = [blend](float a, float b) {
    const float v = std::clamp(a * (1.0f - blend) + b * blend, 0.0f, 1.0f);
    return static_cast<ImU32>(std::lround(v * 255.0f));
  };
  return IM_COL32(mix(past_background.x, future_background.x), mix(past_background.y, future_background.y),
                  mix(past_background.z, future_background.z), mix(past_background.w, future_background.w));
}

void MainMenuWindow::content_area(ImVec2 viewport, ImVec2& size, ImVec2& origin) {
  size = viewport;
  origin = ImVec2(0.0f, 0.0f);
  if (viewport.y <= 0.0f) return;
  const float aspect = viewport.x / viewport.y;
  if (aspect > widest_aspect) {
    size.x = widest_aspect * viewport.y;
    origin.x = (viewport.x - size.x) / 2.0f;
  } else if (aspect < narrowest_aspect) {
    size.y = narrowest_aspect * viewport.x;
    origin.y = (viewport.y - size.y) / 2.0f;
  }
}

bool MainMenuWindow::game_installed(std::uint32_t installed_bits, std::uint8_t game) {
  if (game == 1) return (installed_bits & 0x1u) != 0;
  return (installed_bits & (0x100u | 0x200u)) != 0;
}

float MainMenuWindow::target_blend(ImVec2 viewport, ImVec2 region_size, ImVec2 origin) {
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 m = io.MousePos;
  const bool inside =
      ImGui::IsMousePosValid(&m) && m.x >= 0.0f && m.x <= viewport.x && m.y >= 0.0f && m.y <= viewport.y;
  float t = 0.5f;
  if (inside) {
    const float span = region_size.x - 2.0f * margin;
    t = span > 0.0f ? std::clamp((m.x - origin.x - margin) / span, 0.0f, 1.0f) : 0.5f;
    mouse_time_ms = ctx->last_mouse_motion_ms;
  }
  if (focus_set == 1 && focus_column <= 2 && focus_time_ms > mouse_time_ms)
    return column_target(focus_column);
  if (inside && mouse_time_ms > focus_time_ms) return t;
  return 0.5f;
}

float MainMenuWindow::fit_scale(float interface_scale, float column_width, float spacing) {
  const float wanted = 256.0f * interface_scale;
  if (wanted <= 0.0f) return 1.0f;
  return std::clamp((column_width - 2.0f * spacing) / wanted, 0.1f, 1.0f);
}

float MainMenuWindow::emblem_top(float viewport_height, float block_height, float buttons_top,
                                 float spacing) {
  return std::max(
      0.0f, std::min(viewport_height / 2.0f - block_height / 2.0f, buttons_top - block_height - spacing));
}

void MainMenuWindow::draw(bool* open) {
  if (open == nullptr || !*open) return;
  const float s = ctx->interface_scale;

  const ImVec2 viewport = ImGui::GetMainViewport()->Size;
  ImGui::SetNextWindowPos(ImVec2(viewport.x / 2.0f, viewport.y / 2.0f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  // Every item is placed at its column's own position: the window's padding and the table's cell
  // padding would only move the columns' clipping inwards, past the text and the focus frame that
  // a narrow window leaves near a column's edge.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));

  ImVec2 region_size;
  ImVec2 origin;
  content_area(viewport, region_size, origin);
  // In a window too narrow for three 256-unit columns everything shrinks to fit its column:
  // overlapping buttons would hide each other and leave the D-pad no button to move to beside
  // the focused one, and the titles and the emblem would run into the next column.
  const float fit = fit_scale(s, region_size.x / 3.0f, ImGui::GetStyle().ItemSpacing.x);
  button_size = ImVec2(256.0f * s * fit, 52.0f * s * fit);

  const float target = target_blend(viewport, region_size, origin);
  blend = ui::approach_exponential(blend, target, static_cast<float>(game::frame_time_s.load()));
  // Within a quarter of an 8-bit step the blend has arrived: the approach alone never ends, and
  // each of its steps that moved a colour would draw the menu again instead of letting it hold still.
  if (std::abs(blend - target) < 0.25f / 255.0f) blend = target;
  // The background fills the whole window, so the frame's clear paints it: a software driver
  // then fills the screen once, instead of clearing it and blending a textured quad over it.
  set_clear_color(background_for_blend(blend));

  ImGui::SetNextWindowSize(viewport, ImGuiCond_Always);
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                           ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                           ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoBackground;
  if (!ctx->is_top_window(MainMenu))
    flags |= ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;

  if (ImGui::Begin("##Menu", open, flags)) {
    // The menu takes the focus when it comes up on top, so the keyboard and a pad can move
    // through its buttons without a mouse click first.
    if (ImGui::IsWindowAppearing() && ctx->is_top_window(MainMenu)) ImGui::SetWindowFocus();
    ImGui::SetWindowFontScale(fit);
    // The first arrow or D-pad press lands on the past's "Start", whatever the layout: left to
    // itself the navigation would pick the button nearest the window's corner in that direction.
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const bool first_move = g.NavWindow == ImGui::GetCurrentWindow() && g.NavId == 0 && g.NavMoveSubmitted &&
                            g.NavInitRequestFromMove;
    if (first_move) ImGui::NavMoveRequestCancel();
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::SetCursorScreenPos(origin);
    if (ImGui::BeginTable("Main", 3, ImGuiTableFlags_NoPadOuterX | ImGuiTableFlags_NoPadInnerX,
                          region_size)) {
      const float w = region_size.x / 3.0f;
      for (int i = 0; i < 3; ++i) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, w);
      const std::uint32_t installed_bits = asset_store != nullptr ? asset_store->installed_bits.load() : 0u;

      // Left column: the driving game of the past.
      ImGui::TableNextColumn();
      game_column(1, origin.x, viewport.y, installed_bits, first_move);

      // Middle column: emblems, version, settings and quit.
      ImGui::TableNextColumn();
      {
        const ImVec2 c = ImGui::GetCursorPos();
        const float buttons_top = region_size.y - (3.0f * button_size.y + 2.0f * style.ItemSpacing.y);
        const float text_height = 2.0f * ImGui::GetFontSize() + 2.0f * style.ItemSpacing.y;
        // A short window leaves the emblem less room above "System Settings" than its size.
        const float side = std::max(
            1.0f, std::min(ui::emblem_size.y * fit, buttons_top - text_height - 2.0f * style.ItemSpacing.y));
        const ImVec2 emblem_size(side, side);
        const float h = text_height + side;
        ImGui::SetCursorPosY(emblem_top(viewport.y, h, buttons_top, style.ItemSpacing.y));
        const ImVec2 a = ImGui::GetContentRegionAvail();
        const ui::CenterRegion middle(a, ImVec2(origin.x + w, 0.0f));
        const UiImage& past_emblem = ctx->ui_images[0];
        const UiImage& future_emblem = ctx->ui_images[1];
        ImVec2 saved;
        ui::begin_measure(saved);
        ImGui::Dummy(emblem_size);
        const ImVec2 emblem = ui::end_measure();
        middle.begin_item(saved.y, emblem.x);
        if (ctx->mixed_emblem_ready) {
          // One picture of the two, mixed at the opacity the newer emblem would be drawn with.
          ctx->mixed_emblem_level = static_cast<int>(std::lround(std::clamp(blend, 0.0f, 1.0f) * 255.0f));
          const UiImage& mixed = ctx->mixed_emblem;
          ImGui::Image(mixed.texture, emblem_size, mixed.uv0, mixed.uv1);
        } else {
          const ImVec2 emblem_pos = ImGui::GetCursorPos();
          ImGui::Image(past_emblem.texture, emblem_size, past_emblem.uv0, past_emblem.uv1,
                       ImVec4(1.0f, 1.0f, 1.0f, 1.0f));
          ImGui::SetCursorPos(emblem_pos);
          ImGui::Image(future_emblem.texture, emblem_size, future_emblem.uv0, future_emblem.uv1,
                       ImVec4(1.0f, 1.0f, 1.0f, blend));
        }
        ui::CenterRegion::end_item();
        ImFont* regular = ctx->font(UiFont::regular);
        if (regular != nullptr) ImGui::PushFont(regular);
        centred_text(middle, version_number);
        if (regular != nullptr) ImGui::PopFont();
        ImGui::SetCursorPos(ImVec2(c.x, buttons_top));
        if (menu_button(middle, "System Settings", UiAction::open_window(SystemSettings))) note_focus(0);
        if (menu_button(middle, "Quit", UiAction::quit())) note_focus(0);
      }

      // Right column: the driving game of the future.
      ImGui::TableNextColumn();
      game_column(2, origin.x + 2.0f * w, viewport.y, installed_bits, false);
      ImGui::EndTable();
    }
  }
  ImGui::PopStyleVar(3);
  ImGui::End();
}

void MainMenuWindow::game_column(std::uint8_t game, float origin_x, float viewport_height,
                                 std::uint32_t installed_bits, bool first_focus) {
  const bool past = game == 1;
  const ImGuiStyle& style = ImGui::GetStyle();
  // The current font (regular) sizes the title and the blank line below it.
  const float h = 2.0f * ImGui::GetFontSize() + 2.0f * style.ItemSpacing.y + button_size.y;
  ImGui::SetCursorPosY(viewport_height / 2.0f - h / 2.0f);
  const ImVec2 a = ImGui::GetContentRegionAvail();
  if (past) margin = a.x / 2.0f + button_size.x / 2.0f;
  const ImRect& clip = ImGui::GetCurrentWindow()->ClipRect;
  column_spans[past ? 0 : 1] = ImVec2(clip.Min.x, clip.Max.x);
  const ui::CenterRegion region(a, ImVec2(origin_x, 0.0f));
  ImFont* menu_font = ctx->font(UiFont::menu);
  if (menu_font != nullptr) ImGui::PushFont(menu_font);
  title_spans[past ? 0 : 1] = centred_text(region, past ? "Drive the Past..." : "Drive the Future...");
  if (menu_font != nullptr) ImGui::PopFont();
  ImGui::NewLine();
  ImGui::PushID(game);
  const bool installed = game_installed(installed_bits, game);
  const std::uint8_t column = past ? 1 : 2;
  const bool focused =
      installed
          ? menu_button(region, "Start", UiAction::select_game(game))
          : menu_button(region, "Setup", UiAction::open_window(past ? CgmSetupWizard : NeovSetupWizard));
  if (first_focus) ImGui::SetItemDefaultFocus();
  if (focused) note_focus(column);
  if (!installed) ImGui::BeginDisabled();
  if (menu_button(region, "Game Settings", UiAction::open_window(past ? CgmGameSettings : NeovGameSettings)))
    note_focus(column);
  if (!installed) ImGui::EndDisabled();
  ImGui::PopID();
}

bool MainMenuWindow::menu_button(const ui::CenterRegion& region, const char* label, UiAction action) {
  ImFont* menu_font = ctx->font(UiFont::menu);
  if (menu_font != nullptr) ImGui::PushFont(menu_font);
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.0f, 0.0f, 0.0f, 0.4f));
  ImVec2 saved;
  ui::begin_measure(saved);
  ImGui::Button(label, button_size);
  bool focused = ImGui::IsItemFocused();
  const ImVec2 size = ui::end_measure();
  region.begin_item(saved.y, size.x);
  if (ImGui::Button(label, button_size)) ctx->actions->push(action);
  focused = focused || ImGui::IsItemFocused();
  if (focused) {
    focus_label = label;
    focus_span = ImVec2(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().x);
  }
  ui::CenterRegion::end_item();
  ImGui::PopStyleColor();
  if (menu_font != nullptr) ImGui::PopFont();
  return focused;
}

void MainMenuWindow::note_focus(std::uint8_t column) {
  const ImGuiID id = ImGui::GetItemID();
  if (id == focus_item) return;
  focus_item = id;
  focus_column = column;
  focus_set = 1;
  focus_time_ms = game::real_time_ms.load();
}

} // namespace tvl
