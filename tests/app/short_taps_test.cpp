// Taps shorter than a frame: a key's down and up both reach SDL's queue before the frame reads
// them, as a quick tap does on a machine drawing 20 frames a second. The game's one-shot
// buttons, the pause key and the interface's text fields must all see such a tap.
#include "app/application.hpp"
#include "app/main_menu.hpp"
#include "app/setup_wizard.hpp"
#include "app/ui_layer.hpp"
#include "cgm/attract_sequence.hpp"
#include "core/game_action.hpp"
#include "platform/file_dialog.hpp"
#include "support/game_runner.hpp"
#include "support/virtual_pad.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace tvl::test {
namespace {

// Down and up in the same frame.
void tap_in_one_frame(GameRunner& runner, SDL_Scancode key) {
  runner.press_key(key);
  runner.release_key(key);
  runner.draw_frame();
}

std::uint32_t bit(GameAction action) { return input_bit(static_cast<std::int32_t>(action)); }

class OlderGameTaps : public ::testing::Test {
protected:
  GameRunner runner_{{.game = 1}};
};

TEST_F(OlderGameTaps, EveryButtonCountsForTheFrameOfItsTap) {
  struct Case {
    SDL_Scancode key;
    GameAction action;
  };
  const Case cases[] = {
      {SDL_SCANCODE_SPACE, GameAction::abort},     {SDL_SCANCODE_F1, GameAction::view1},
      {SDL_SCANCODE_F2, GameAction::view2},        {SDL_SCANCODE_F3, GameAction::view3},
      {SDL_SCANCODE_A, GameAction::gear_up},       {SDL_SCANCODE_Z, GameAction::gear_down},
      {SDL_SCANCODE_R, GameAction::gear_reverse},  {SDL_SCANCODE_M, GameAction::radio},
      {SDL_SCANCODE_LEFT, GameAction::steer_left},
  };
  const InputManager& input = runner_.app().input;
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.key));
    tap_in_one_frame(runner_, c.key);
    EXPECT_NE(input.actions_pressed.load() & bit(c.action), 0u);
    EXPECT_NE(input.actions_active.load() & bit(c.action), 0u);
    runner_.draw_frame();
    EXPECT_EQ((input.actions_pressed.load() | input.actions_active.load()) & bit(c.action), 0u)
        << "the tap is over by the next frame";
  }
  // The gear shifts act on their press: up and down again.
  const int gear = runner_.app().input.gear.load();
  tap_in_one_frame(runner_, SDL_SCANCODE_A);
  const int up = runner_.app().input.gear.load();
  EXPECT_EQ(up, std::min(gear + 1, 4));
  tap_in_one_frame(runner_, SDL_SCANCODE_Z);
  EXPECT_EQ(runner_.app().input.gear.load(), up - 1);
}

TEST_F(OlderGameTaps, ThePauseKeyOpensThePauseMenu) {
  runner_.run_ticks(50);
  ASSERT_FALSE(runner_.app().ui->slot(PauseMenu).open);
  tap_in_one_frame(runner_, SDL_SCANCODE_P);
  EXPECT_TRUE(runner_.app().ui->slot(PauseMenu).open);
  runner_.draw_frame("older-pause-menu-after-a-tap");
}

TEST_F(OlderGameTaps, TheRadioButtonEndsAnAttractStep) {
  for (int n = 0; n < 2000 && cgm::shown_attract_step < 0; n += 20) runner_.run_ticks(20);
  ASSERT_GE(cgm::shown_attract_step, 0);
  runner_.run_ticks(100);
  const int step = cgm::shown_attract_step;
  runner_.press_key(SDL_SCANCODE_M);
  runner_.release_key(SDL_SCANCODE_M);
  // Held, the button holds the step; let go, it ends it at once.
  EXPECT_TRUE(runner_.run_until([step] { return cgm::shown_attract_step != step; }, 60));
}

// Answers every dialog at once: no chooser on this desktop.
class NoChooser final : public platform::FileChooser {
public:
  std::unique_ptr<platform::FileDialog> open(SDL_Window*, std::span<const platform::DialogFileFilter>, bool,
                                             platform::FileDialogCallback callback) override {
    callback(platform::FileDialogResult{platform::FileDialogResult::Kind::Unavailable, {}, {}});
    return std::make_unique<platform::FileDialog>();
  }
};

TEST(SetupWizardTaps, ReturnTappedInThePathPromptOpensThePath) {
  GameRunner runner({.game = 1, .start_in_shell = true});
  platform::set_file_chooser(std::make_shared<NoChooser>());
  struct Restore {
    ~Restore() { platform::set_file_chooser(nullptr); }
  } restore;
  UiLayer& ui = *runner.app().ui;
  ui.open_window(CgmSetupWizard);
  runner.draw_frame();
  auto* wizard = dynamic_cast<SetupWizard*>(ui.slot(CgmSetupWizard).window.get());
  ASSERT_NE(wizard, nullptr);
  wizard->go_next();
  runner.draw_frame();
  const auto rows = setup_item_table(1, wizard->current_variant());
  ASSERT_FALSE(rows.empty());
  wizard->browse_item(rows.front());
  for (int n = 0; n < 20 && !wizard->path_prompt_open(); ++n) runner.draw_frame();
  ASSERT_TRUE(wizard->path_prompt_open());
  runner.draw_frame();
  runner.draw_frame();
  ImGui::GetIO().AddInputCharactersUTF8("/nowhere/drive.raw");
  runner.draw_frame();
  runner.draw_frame("setup-path-prompt-before-return");
  ASSERT_TRUE(wizard->path_prompt_open());
  // A test beside this one opens its window on the shared display in this frame, and the display
  // moves the keyboard there.
  runner.post_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
  tap_in_one_frame(runner, SDL_SCANCODE_RETURN);
  runner.draw_frame();
  EXPECT_FALSE(wizard->path_prompt_open()) << "the tap of Return was lost";
}

// A pad's D-pad tapped between two frames moves the menu's focus once: the direction is not left
// held until its next release, which the interface would repeat.
TEST(MenuPadTaps, ADPadTapMovesTheFocusOnce) {
  GameRunner runner({.game = 2, .both_games = true, .start_in_shell = true});
  VirtualPad pad;
  const auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      runner.app().ui->ui_context().last_mouse_motion_ms = 0.0;
      runner.draw_frame();
    }
  };
  const auto tap = [&](SDL_GameControllerButton button) {
    for (const Uint32 type : {SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP}) {
      SDL_Event event{};
      event.type = type;
      event.cbutton.which = pad.instance_id();
      event.cbutton.button = static_cast<Uint8>(button);
      event.cbutton.state = type == SDL_CONTROLLERBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    frames(1);
  };
  const auto focus = [&] {
    const auto& menu = dynamic_cast<const MainMenuWindow&>(*runner.app().ui->slot(MainMenu).window);
    return std::pair<int, std::string>{menu.focused_column(), menu.focused_label()};
  };
  frames(4);
  tap(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  frames(1);
  ASSERT_EQ(focus(), (std::pair<int, std::string>{1, "Start"}));
  tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  // Past the interface's repeat delay, a quarter of a second of wall time.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
  while (std::chrono::steady_clock::now() < until) {
    frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(focus(), (std::pair<int, std::string>{1, "Game Settings"}));
}

} // namespace
} // namespace tvl::test
