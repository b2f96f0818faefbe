// The shell's windows at the keyboard: the arrows move the highlight, and Return and the keypad's
// Enter choose the highlighted entry as Space does, in the pause menu over a game and in the main
// menu; Alt+Return, which switches the display mode, chooses nothing. An Enter that chooses never
// reaches the newer game as its keypad's # key. The pause menu is kept as screenshots, with its
// entry highlighted and with the window Return opened from it.
#include "app/application.hpp"
#include "app/ui_layer.hpp"
#include "core/app_globals.hpp"
#include "core/game_action.hpp"
#include "support/game_runner.hpp"
#include "support/ui_items.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>

namespace tvl::test {
namespace {

class EnterKey : public ::testing::Test {
protected:
  explicit EnterKey(std::uint8_t game = 2, bool start_in_shell = false)
      : runner_([&] {
          GameRunnerOptions options;
          options.game = game;
          options.start_in_shell = start_in_shell;
          return options;
        }()) {}

  // Drawn frames, which the interface needs to see the keys; the pointer lies still, so the
  // highlight follows the keyboard.
  void drawn_frames(int n) {
    for (int i = 0; i < n; ++i) {
      runner_.app().ui->ui_context().last_mouse_motion_ms = 0.0;
      runner_.draw_frame();
      if (runner_.app().input.actions_pressed.load() & action_bit(GameAction::keypad_hash))
        hash_pressed_ = true;
    }
  }
  // Down for one frame only: the interface repeats a key held a quarter of a second of wall time,
  // which two slow software-drawn frames can take.
  void tap(SDL_Scancode key) {
    runner_.press_key(key);
    drawn_frames(1);
    runner_.release_key(key);
    drawn_frames(2);
  }
  static ImGuiID highlighted() { return ImGui::GetCurrentContext()->NavId; }

  GameRunner runner_;
  bool hash_pressed_ = false;
};

TEST_F(EnterKey, ReturnAndTheKeypadsEnterChooseThePauseMenusHighlightedEntryAsSpaceDoes) {
  struct Case {
    const char* name;
    SDL_Scancode key;
    bool alt;
    bool chooses;
  };
  const Case cases[] = {
      {"Return", SDL_SCANCODE_RETURN, false, true},
      {"the keypad's Enter", SDL_SCANCODE_KP_ENTER, false, true},
      {"Space", SDL_SCANCODE_SPACE, false, true},
      {"Alt+Return", SDL_SCANCODE_RETURN, true, false},
  };
  UiLayer& ui = *runner_.app().ui;
  const ImGuiID menu = item_id(window_id("##Menu"), 1);
  runner_.run_ticks(50);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tap(SDL_SCANCODE_P);
    ASSERT_TRUE(ui.slot(PauseMenu).open);
    tap(SDL_SCANCODE_DOWN);
    ASSERT_EQ(highlighted(), item_id(menu, "Game Settings"));
    if (c.key == SDL_SCANCODE_RETURN && !c.alt) runner_.draw_frame("pause-menu-game-settings-highlighted");
    if (c.alt) SDL_SetModState(KMOD_LALT);
    tap(c.key);
    SDL_SetModState(KMOD_NONE);
    EXPECT_EQ(ui.slot(NeovGameSettings).open, c.chooses) << "the game's settings opened";
    EXPECT_TRUE(ui.slot(PauseMenu).open);
    if (c.key == SDL_SCANCODE_RETURN && !c.alt)
      runner_.draw_frame("pause-menu-game-settings-chosen-with-return");
    ui.close_all_windows();
    drawn_frames(2);
    ASSERT_FALSE(ui.slot(PauseMenu).open);
  }

  // Return on the first entry closes the menu, and the game runs on.
  tap(SDL_SCANCODE_P);
  ASSERT_TRUE(ui.slot(PauseMenu).open);
  tap(SDL_SCANCODE_DOWN);
  tap(SDL_SCANCODE_UP);
  ASSERT_EQ(highlighted(), item_id(menu, "Resume"));
  tap(SDL_SCANCODE_RETURN);
  EXPECT_FALSE(ui.slot(PauseMenu).open);
  EXPECT_TRUE(runner_.running());
  EXPECT_EQ(active_game.load(), 2);
  EXPECT_FALSE(hash_pressed_) << "an Enter that chose reached the game as its keypad's #";
}

class EnterKeyInTheMainMenu : public EnterKey {
protected:
  EnterKeyInTheMainMenu() : EnterKey(1, true) {}
};

TEST_F(EnterKeyInTheMainMenu, ReturnOnThePastsStartStartsTheOlderGame) {
  drawn_frames(4);
  ASSERT_EQ(active_game.load(), 0);
  // The first arrow lands on the past's "Start".
  tap(SDL_SCANCODE_RIGHT);
  ASSERT_EQ(active_game.load(), 0);
  tap(SDL_SCANCODE_RETURN);
  drawn_frames(2);
  EXPECT_EQ(active_game.load(), 1)
      << "Return on \"Start\" under \"Drive the Past...\" started the older game";
}

} // namespace
} // namespace tvl::test
