// The shell's full-screen main menu: the two games' columns, emblems, settings and quit.
#pragma once

#include "app/ui_window.hpp"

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

  float blend_value() const { return blend; }

private:
  float target_blend(ImVec2 viewport, ImVec2 region_size, ImVec2 origin);
  // A game's column (1 the past on the left, 2 the future on the right) at a content x.
  void game_column(std::uint8_t game, float origin_x, float viewport_height, std::uint32_t installed_bits);

  const AssetStore* asset_store;
  ImVec4 past_colour;
  ImVec4 future_colour;
  float blend = 0.0f;
  float margin = 0.0f;
  ImGuiID focus_item = 0;
  std::uint8_t focus_column = 0;
  std::uint8_t focus_set = 0;
  double focus_time_ms = 0.0;
  double mouse_time_ms = 0.0;
  ImVec2 button_size{0.0f, 0.0f};
};

} // namespace tvl
