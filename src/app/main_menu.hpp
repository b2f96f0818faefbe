// The shell's full-screen main menu: the two games' columns, emblems, settings and quit.
#pragma once

#include "ui/ui_window.hpp"

#include <imgui.h>

#include <cstdint>

namespace tvl {

class AssetStore;

namespace ui {
struct CenterRegion;
}

class MainMenuWindow final : public UiWindow {
public:
  MainMenuWindow(UiContext* ctx, const AssetStore* asset_store);

  void draw(bool* open) override;
  // Only the main loop closes the main menu, when a game starts.
  bool can_close() override { return false; }

  bool menu_button(const ui::CenterRegion& region, const char* label, UiAction action);
  void note_focus(std::uint8_t column);

  // The colour of the background for a blend (0 the past side, 1 the future side), 8-bit.
  static ImU32 background_for_blend(float blend);
  // The content area of a viewport: kept between 3:4 and 16:9, centred.
  static void content_area(ImVec2 viewport, ImVec2& size, ImVec2& origin);
  // Whether the installed bits offer a game's data (the newer game's base set does not count).
  static bool game_installed(std::uint32_t installed_bits, std::uint8_t game);
  // The factor buttons, emblem and text shrink by so that a 256-unit button fits its column
  // with the item spacing on both sides; 1 when it fits already.
  static float fit_scale(float interface_scale, float column_width, float spacing);
  // The top of the emblem block: centred on the window, or higher when that would reach into the
  // buttons below it.
  static float emblem_top(float viewport_height, float block_height, float buttons_top, float spacing);

  float blend_value() const { return blend; }
  // The button that last had the navigation focus: its column (0 middle, 1 past, 2 future) and
  // label, empty before any.
  std::uint8_t focused_column() const { return focus_column; }
  const char* focused_label() const { return focus_label; }
  // What the last frame showed of a game's column (1 the past, 2 the future: its clipping), and
  // where it drew its title and the focused button, in window pixels (x the left edge, y the right).
  ImVec2 column_span(std::uint8_t game) const { return column_spans[game == 1 ? 0 : 1]; }
  ImVec2 title_span(std::uint8_t game) const { return title_spans[game == 1 ? 0 : 1]; }
  ImVec2 focused_button_span() const { return focus_span; }

private:
  float target_blend(ImVec2 viewport, ImVec2 region_size, ImVec2 origin);
  // A game's column (1 the past on the left, 2 the future on the right) at a content x.
  // first_focus: its first button takes the navigation's first move.
  void game_column(std::uint8_t game, float origin_x, float viewport_height, std::uint32_t installed_bits,
                   bool first_focus);

  const AssetStore* asset_store;
  ImVec4 past_colour;
  ImVec4 future_colour;
  float blend = 0.0f;
  float margin = 0.0f;
  ImGuiID focus_item = 0;
  std::uint8_t focus_column = 0;
  const char* focus_label = "";
  std::uint8_t focus_set = 0;
  double focus_time_ms = 0.0;
  double mouse_time_ms = 0.0;
  ImVec2 button_size{0.0f, 0.0f};
  ImVec2 column_spans[2]{};
  ImVec2 title_spans[2]{};
  ImVec2 focus_span{0.0f, 0.0f};
};

} // namespace tvl
