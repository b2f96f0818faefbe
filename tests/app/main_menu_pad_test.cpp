// The shell's main menu driven by a pad alone in the window sizes a player may give it, with both
// games installed: the D-pad's first press lands on the past's "Start", and from there the D-pad
// reaches the future's "Start" and comes back, in a 640 x 480 window as in a wide one; A on the
// future's "Start" starts the newer game, whose pause menu the pad's Start opens, its D-pad
// starting from the first button, which A presses. At each size both titles and the focused button's
// frame keep within their columns. Each size is kept as a screenshot, and the pause menu.
#include "app/application.hpp"
#include "app/main_menu.hpp"
#include "app/ui_layer.hpp"
#include "core/app_globals.hpp"
#include "support/game_runner.hpp"
#include "support/ui_items.hpp"
#include "support/virtual_pad.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <utility>

namespace tvl::test {
namespace {

class MainMenuPad : public ::testing::Test {
protected:
  // Drawn frames, which the shell's interface needs to see the pad; the pointer lies still, so
  // the menu follows the pad.
  void drawn_frames(int n) {
    for (int i = 0; i < n; ++i) {
      runner_.app().ui->ui_context().last_mouse_motion_ms = 0.0;
      runner_.draw_frame();
    }
  }
  // Held for one frame only: the interface repeats a held direction after a quarter of a second
  // of wall time, which two slow software-drawn frames can take.
  void press(SDL_GameControllerButton button) {
    pad_.set_button(button, true);
    drawn_frames(1);
    pad_.set_button(button, false);
    drawn_frames(2);
  }
  const MainMenuWindow& menu() {
    return dynamic_cast<const MainMenuWindow&>(*runner_.app().ui->slot(MainMenu).window);
  }
  static bool laid_out(int w, int h) {
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    return size.x == static_cast<float>(w) && size.y == static_cast<float>(h);
  }
  std::pair<int, std::string> focus() { return {menu().focused_column(), menu().focused_label()}; }
  // Both titles, and the focused button with the focus frame drawn around it, lie within their
  // columns: what reaches past a column's edge is clipped.
  void expect_within_columns(std::uint8_t focused_game) {
    // The navigation's frame is drawn a few pixels outside the button.
    constexpr float frame = 5.0f;
    for (const std::uint8_t game : {1, 2}) {
      SCOPED_TRACE(game == 1 ? "the past's column" : "the future's column");
      const ImVec2 column = menu().column_span(game);
      const ImVec2 title = menu().title_span(game);
      EXPECT_GE(title.x, column.x);
      EXPECT_LE(title.y, column.y);
      if (game != focused_game) continue;
      const ImVec2 button = menu().focused_button_span();
      EXPECT_GE(button.x - frame, column.x);
      EXPECT_LE(button.y + frame, column.y);
    }
  }

  GameRunner runner_{{.game = 2, .both_games = true, .start_in_shell = true}};
  // Attached after SDL is up, detached before it goes.
  VirtualPad pad_;
};

TEST_F(MainMenuPad, TheDPadReachesBothGamesStartInANarrowWindowAsInAWideOne) {
  const std::pair<int, std::string> past_start{1, "Start"}, future_start{2, "Start"};
  bool first = true;
  for (const auto& [w, h] : {std::pair{640, 480}, std::pair{800, 600}, std::pair{1280, 720}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    SDL_SetWindowSize(runner_.app().window.sdl_window, w, h);
    // The window system may take a few frames to give the window its size: the interface must
    // have laid the menu out anew before the pad moves in it.
    for (int i = 0; i < 100 && !laid_out(w, h); ++i) drawn_frames(1);
    ASSERT_TRUE(laid_out(w, h));
    drawn_frames(2);
    ASSERT_EQ(active_game.load(), 0);
    if (first) {
      // Whichever way the first press goes, it lands on the past's "Start".
      press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
      EXPECT_EQ(focus(), past_start);
      first = false;
    }
    runner_.draw_frame("main-menu-" + std::to_string(w) + "x" + std::to_string(h));
    expect_within_columns(1);
    press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    EXPECT_EQ(focus(), future_start);
    expect_within_columns(2);
    runner_.draw_frame("main-menu-future-" + std::to_string(w) + "x" + std::to_string(h));
    press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    EXPECT_EQ(focus(), (std::pair<int, std::string>{2, "Game Settings"}));
    press(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    EXPECT_EQ(focus(), (std::pair<int, std::string>{1, "Game Settings"}));
    press(SDL_CONTROLLER_BUTTON_DPAD_UP);
    EXPECT_EQ(focus(), past_start);
  }
  press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  ASSERT_EQ(focus(), future_start);
  press(SDL_CONTROLLER_BUTTON_A);
  drawn_frames(2);
  EXPECT_EQ(active_game.load(), 2) << "A on the future's \"Start\" started the newer game";

  // The pad's Start opens the pause menu over the game. Its navigation starts from the first
  // button, not from "Quit Game" (where the next press of A would have ended the program), and
  // A on the first button resumes the game.
  press(SDL_CONTROLLER_BUTTON_START);
  ASSERT_TRUE(runner_.app().ui->slot(PauseMenu).open);
  const ImGuiID pause_buttons = item_id(window_id("##Menu"), 1);
  press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  EXPECT_EQ(ImGui::GetCurrentContext()->NavId, item_id(pause_buttons, "Game Settings"));
  press(SDL_CONTROLLER_BUTTON_DPAD_UP);
  EXPECT_EQ(ImGui::GetCurrentContext()->NavId, item_id(pause_buttons, "Resume"));
  runner_.draw_frame("pause-menu-pad");
  press(SDL_CONTROLLER_BUTTON_A);
  drawn_frames(2);
  EXPECT_FALSE(runner_.app().ui->slot(PauseMenu).open);
  EXPECT_TRUE(runner_.running());
  EXPECT_EQ(active_game.load(), 2);
}

} // namespace
} // namespace tvl::test
