// The UI layer without a GPU: window slots and stack, close requests, the action queue and
// the main menu's layout rules.
#include "core/app_globals.hpp"
#include "core/config.hpp"
#include "app/main_menu.hpp"
#include "app/ui_layer.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "input/input_manager.hpp"
#include "render/view_state.hpp"
#include "support/temp_dir.hpp"
#include "support/ui_items.hpp"
#include "support/ui_snapshot.hpp"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>

namespace tvl {
namespace {

// A window that refuses requested closes while `refuse` is set.
class StubbornWindow final : public UiWindow {
public:
  StubbornWindow(UiContext* ctx, std::uint8_t kind, bool refuse) : UiWindow(ctx, kind), refuse(refuse) {}
  void draw(bool*) override {}
  bool can_close() override { return !refuse; }
  bool refuse;
};

class UiLayerTest : public ::testing::Test {
protected:
  UiLayerTest()
      : config(dir / "tarnvale.toml", true),
        layer(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &config, nullptr, nullptr,
              nullptr, nullptr) {}
  ~UiLayerTest() override { active_game = 0; }

  void frame() {
    layer.begin_frame();
    layer.process_actions(running, requested);
    layer.render(nullptr);
    layer.end_frame();
  }
  // Puts a window of our own into a slot, as the slot pass would.
  void place(std::uint8_t kind, bool refuse) {
    layer.slot(kind).window = std::make_unique<StubbornWindow>(&layer.ui_context(), kind, refuse);
    layer.slot(kind).open = true;
    layer.push_window(kind);
  }

  test::TempDir dir;
  Config config;
  UiLayer layer;
  bool running = true;
  std::uint8_t requested = 0;
};

TEST_F(UiLayerTest, FirstStartTakesTheDisplayScaleAndMarksItChanged) {
  // No window here: the display scale is 1.
  EXPECT_FLOAT_EQ(config.display.interface_scale, 1.0f);
  EXPECT_EQ(config.display.changed, 1);
  EXPECT_FLOAT_EQ(layer.ui_context().interface_scale, 1.0f);
  ASSERT_NE(layer.ui_context().fonts.regular, nullptr);
  EXPECT_FLOAT_EQ(layer.ui_context().fonts.huge->FontSize, 48.0f);
}

TEST_F(UiLayerTest, MainMenuOpensIntoTheStackAndRefusesToClose) {
  layer.open_window(MainMenu);
  frame();
  ASSERT_NE(layer.slot(MainMenu).window, nullptr);
  EXPECT_EQ(layer.windows_open(), std::vector<std::uint8_t>{MainMenu});
  EXPECT_FALSE(layer.request_close(TopWindow));
  EXPECT_TRUE(layer.slot(MainMenu).open);
  layer.open_window(MainMenu); // already open: nothing changes
  frame();
  EXPECT_EQ(layer.windows_open().size(), 1u);
  layer.close_window(MainMenu);
  frame();
  EXPECT_EQ(layer.slot(MainMenu).window, nullptr);
  EXPECT_TRUE(layer.windows_open().empty());
  layer.close_window(MainMenu); // closing a closed window changes nothing
  layer.close_window(42);
  layer.open_window(42);
  frame();
  EXPECT_TRUE(layer.windows_open().empty());
}

TEST_F(UiLayerTest, ActionsDrainInOrderAndGameSwitchWaitsForTheLoop) {
  UiActionQueue& q = *layer.ui_context().actions;
  q.push(UiAction::open_window(MainMenu));
  q.push(UiAction::select_game(2));
  q.push(UiAction::make(static_cast<UiActionType>(77))); // unknown: ignored
  layer.process_actions(running, requested);
  EXPECT_TRUE(q.empty());
  EXPECT_TRUE(running);
  EXPECT_EQ(requested, 2);
  EXPECT_EQ(active_game.load(), 0); // only the main loop switches, at its next iteration
  EXPECT_TRUE(layer.slot(MainMenu).open);
  EXPECT_EQ(layer.slot(MainMenu).window, nullptr); // built at the next slot pass

  q.push(UiAction::quit());
  layer.process_actions(running, requested);
  EXPECT_FALSE(running);
}

TEST_F(UiLayerTest, ScaleChangeIsAppliedAtFrameEnd) {
  config.display.interface_scale = 1.5f;
  layer.begin_frame(); // pushes exactly one SetInterfaceScale
  EXPECT_EQ(layer.ui_context().actions->size(), 1u);
  layer.process_actions(running, requested);
  EXPECT_FLOAT_EQ(layer.ui_context().interface_scale, 1.0f);
  layer.render(nullptr);
  layer.end_frame();
  EXPECT_FLOAT_EQ(layer.ui_context().interface_scale, 1.5f);
  EXPECT_FLOAT_EQ(layer.ui_context().fonts.regular->FontSize, 30.0f);
  layer.begin_frame(); // configured equals built: no action
  EXPECT_TRUE(layer.ui_context().actions->empty());
  layer.render(nullptr);
  layer.end_frame();
}

TEST_F(UiLayerTest, EscapeWalkStopsAtTheFirstWindowThatRefuses) {
  place(PauseMenu, false);
  place(SystemSettings, true);
  layer.close_windows_from_top();
  EXPECT_EQ(layer.windows_open().size(), 2u);
  EXPECT_TRUE(layer.slot(PauseMenu).open);
  EXPECT_TRUE(layer.slot(SystemSettings).open);

  static_cast<StubbornWindow*>(layer.slot(SystemSettings).window.get())->refuse = false;
  layer.close_windows_from_top();
  EXPECT_TRUE(layer.windows_open().empty());
  EXPECT_FALSE(layer.slot(PauseMenu).open);
  EXPECT_FALSE(layer.slot(SystemSettings).open);
}

TEST_F(UiLayerTest, BackRequestClosesTheTopWindowWhenItAgrees) {
  place(PauseMenu, false);
  place(SystemSettings, true);
  EXPECT_FALSE(layer.request_close(TopWindow));
  static_cast<StubbornWindow*>(layer.slot(SystemSettings).window.get())->refuse = false;
  EXPECT_TRUE(layer.request_close(TopWindow));
  EXPECT_FALSE(layer.slot(SystemSettings).open);
  EXPECT_TRUE(layer.slot(PauseMenu).open);
  EXPECT_FALSE(layer.request_close(ReadMe)); // an empty slot
}

TEST_F(UiLayerTest, QuitRaceClosesEveryWindowWhateverTheyAnswer) {
  active_game = 1;
  game::human_car_count = 1;
  game::game_mode = 8;
  place(PauseMenu, true);
  place(SystemSettings, true);
  layer.ui_context().actions->push(UiAction::quit_race());
  layer.process_actions(running, requested);
  EXPECT_TRUE(layer.windows_open().empty());
  EXPECT_FALSE(layer.slot(PauseMenu).open);
  EXPECT_FALSE(layer.slot(SystemSettings).open);
  EXPECT_EQ(game::game_mode, 9);
  EXPECT_EQ(game::countdown_duration(), 0u);
}

TEST_F(UiLayerTest, MenuBackgroundFollowsTheMouseAcrossTheColumns) {
  layer.open_window(MainMenu);
  game::frame_time_s = 0.5; // large steps: the blend all but reaches its target each frame
  auto blend_after_frames = [&](float mouse_x) {
    for (int i = 0; i < 6; ++i) {
      ImGui::GetIO().MousePos = ImVec2(mouse_x, 360.0f);
      layer.ui_context().last_mouse_motion_ms = 1000.0 + i; // the mouse moved last
      frame();
    }
    return static_cast<MainMenuWindow*>(layer.slot(MainMenu).window.get())->blend_value();
  };
  EXPECT_NEAR(blend_after_frames(0.0f), 0.0f, 0.01f);    // over the past column
  EXPECT_NEAR(blend_after_frames(1280.0f), 1.0f, 0.01f); // over the future column
  EXPECT_NEAR(blend_after_frames(640.0f), 0.5f, 0.01f);  // halfway between the columns
  game::frame_time_s = 0.0;
}

// A software driver pays for every pixel a draw covers: the frame's clear paints the menu's
// background, and the menu's own draws cover far less than the screen.
TEST_F(UiLayerTest, MenuBackgroundIsTheFrameClearNotADrawnQuad) {
  layer.open_window(MainMenu);
  game::frame_time_s = 0.5;
  for (int i = 0; i < 6; ++i) {
    ImGui::GetIO().MousePos = ImVec2(0.0f, 360.0f); // over the past column
    layer.ui_context().last_mouse_motion_ms = 1000.0 + i;
    frame();
  }
  game::frame_time_s = 0.0;
  EXPECT_NEAR(clear_color.red * 255.0f, 40.0f, 0.5f);
  EXPECT_NEAR(clear_color.green * 255.0f, 2.0f, 0.5f);
  EXPECT_NEAR(clear_color.blue * 255.0f, 55.0f, 0.5f);

  const ImDrawData* data = ImGui::GetDrawData();
  ASSERT_NE(data, nullptr);
  double area = 0.0;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList& list = *data->CmdLists[l];
    for (int i = 0; i + 2 < list.IdxBuffer.Size; i += 3) {
      const ImVec2 a = list.VtxBuffer[list.IdxBuffer[i]].pos;
      const ImVec2 b = list.VtxBuffer[list.IdxBuffer[i + 1]].pos;
      const ImVec2 c = list.VtxBuffer[list.IdxBuffer[i + 2]].pos;
      area += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0;
    }
  }
  EXPECT_GT(area, 0.0) << "the menu drew nothing";
  EXPECT_LT(area, 0.5 * 1280.0 * 720.0);
}

TEST_F(UiLayerTest, EscapeOpensThePauseMenuOnlyWhileAGameRuns) {
  SDL_Event escape{};
  escape.type = SDL_KEYDOWN;
  escape.key.keysym.sym = SDLK_ESCAPE;
  EXPECT_FALSE(layer.handle_event(escape));
  EXPECT_FALSE(layer.slot(PauseMenu).open); // the shell: nothing opens

  active_game = 2;
  escape.key.repeat = 1; // a held key opens nothing either
  EXPECT_FALSE(layer.handle_event(escape));
  EXPECT_FALSE(layer.slot(PauseMenu).open);
  escape.key.repeat = 0;
  EXPECT_FALSE(layer.handle_event(escape));
  EXPECT_TRUE(layer.slot(PauseMenu).open);

  SDL_Event added{};
  added.type = SDL_CONTROLLERDEVICEADDED; // always left to the input manager
  EXPECT_FALSE(layer.handle_event(added));
}

// The screen rectangle of a widget of the window, learnt by giving it the keyboard focus.
ImRect focused_item_rect(ImGuiWindow* window, ImGuiID id, const std::function<void()>& frame) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  for (int attempt = 0; attempt < 3 && !(g.NavId == id && g.NavIdIsAlive); ++attempt) {
    ImGui::FocusWindow(window);
    ImGui::SetFocusID(id, window);
    frame();
  }
  if (g.NavId != id || g.NavWindow == nullptr) return {};
  return ImGui::WindowRectRelToAbs(g.NavWindow, g.NavWindow->NavRectRel[g.NavLayer]);
}

TEST_F(UiLayerTest, EveryPauseMenuButtonShowsWholeInAnyWindowSize) {
  active_game = 1;
  game::game_mode = 8;
  layer.open_window(PauseMenu);
  const ImGuiID buttons = test::item_id(test::window_id("##Menu"), 1);
  for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1280, 720}, std::pair{320, 240},
                             std::pair{1024, 300}, std::pair{180, 640}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    ImGui::GetIO().DisplaySize = ImVec2(static_cast<float>(w), static_cast<float>(h));
    frame();
    frame();
    if (w == 640) {
      const test::UiSnapshot shot = test::snapshot_draw_data(ImGui::GetDrawData());
      test::write_snapshot_png(shot, test::ui_artifact_path("app", "pause_menu_640x480.png"));
    }
    ImGuiWindow* menu = ImGui::FindWindowByName("##Menu");
    ASSERT_NE(menu, nullptr);
    for (const char* label : {"Back", "Game Settings", "System Settings", "Quit Race"}) {
      const ImRect r = focused_item_rect(menu, test::item_id(buttons, label), [this] { frame(); });
      EXPECT_GT(r.GetHeight(), 0.0f) << label;
      EXPECT_GE(r.Min.x, 0.0f) << label;
      EXPECT_GE(r.Min.y, 0.0f) << label;
      EXPECT_LE(r.Max.x, static_cast<float>(w)) << label;
      EXPECT_LE(r.Max.y, static_cast<float>(h)) << label;
    }
  }
  game::game_mode = 0;
}

// A window that asks for the text beam, as one with an input field under the mouse does.
class TextFieldWindow final : public UiWindow {
public:
  using UiWindow::UiWindow;
  void draw(bool*) override { ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput); }
};

TEST_F(UiLayerTest, IdleCursorHidesOnlyWithNoWindowOpen) {
  game::real_time_ms = 100000.0;
  layer.ui_context().last_mouse_motion_ms = 98000.0;
  layer.begin_frame();
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_None);
  layer.render(nullptr);

  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  layer.handle_event(motion); // the next motion shows it again
  layer.begin_frame();
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Arrow);
  layer.render(nullptr);

  // With a window open the cursor stays, and keeps the shape the window asked for.
  layer.ui_context().last_mouse_motion_ms = 98000.0;
  layer.slot(SystemSettings).window = std::make_unique<TextFieldWindow>(&layer.ui_context(), SystemSettings);
  layer.slot(SystemSettings).open = true;
  layer.push_window(SystemSettings);
  layer.begin_frame();
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_TextInput);
  layer.render(nullptr);
  game::real_time_ms = 65536.0;
}

// The layer with the input manager a game reads: the interface holds the controls only while
// one of its own windows is open and navigated.
class UiFocusTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS), 0) << SDL_GetError();
    config = std::make_unique<Config>(dir / "tarnvale.toml", true);
    input = std::make_unique<InputManager>(*config);
    layer = std::make_unique<UiLayer>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      config.get(), nullptr, nullptr, input.get(), nullptr);
  }
  void TearDown() override {
    layer.reset();
    input.reset();
    config.reset();
    active_game = 0;
    SDL_Quit();
  }
  // A frame in which a navigation key (down) is pressed, then one in which it is let go.
  void navigate() {
    input->nav_pressed = 4;
    frame();
    input->nav_pressed = 0;
    input->nav_released = 4;
    frame();
    input->nav_released = 0;
  }
  void frame() {
    layer->begin_frame();
    layer->process_actions(running, requested);
    layer->render(nullptr);
    layer->end_frame();
  }

  test::TempDir dir{"ui-focus"};
  std::unique_ptr<Config> config;
  std::unique_ptr<InputManager> input;
  std::unique_ptr<UiLayer> layer;
  bool running = true;
  std::uint8_t requested = 0;
};

TEST_F(UiFocusTest, ControlsReturnToTheGameOnceTheLastWindowCloses) {
  active_game = 2;
  navigate();
  EXPECT_EQ(input->ui_focus.load(), 0) << "no window yet";
  layer->open_window(PauseMenu);
  frame();
  navigate();
  EXPECT_EQ(input->ui_focus.load(), 1) << "the open window holds the controls";

  layer->close_window(PauseMenu);
  frame();
  EXPECT_EQ(input->ui_focus.load(), 0);
  // Navigation keys with no window of the shell open (a wheel turned, arrows pressed while
  // driving) leave the game its controls in every drawn frame.
  for (int i = 0; i < 3; ++i) {
    navigate();
    EXPECT_EQ(input->ui_focus.load(), 0) << i;
  }
  // The accelerator pedal reaches the game.
  input->keyboard().accelerator = 1.0f;
  input->keyboard().axes_updated = axis_bit_accelerator;
  input->merge_device_states();
  EXPECT_EQ(input->accelerator.load(), 1.0f);
}

TEST(QuitRace, LinkedOlderGameRaceWithTwoDriversIsLeftRunning) {
  active_game = 1;
  game::human_car_count = 2;
  game::game_mode = 8;
  game::quit_race();
  EXPECT_EQ(game::game_mode, 8);
  active_game = 0;
  game::human_car_count = 0;
}

TEST(MainMenu, ContentAreaStaysBetweenThreeByFourAndSixteenByNine) {
  ImVec2 size, origin;
  MainMenuWindow::content_area(ImVec2(2560, 1080), size, origin); // 21:9
  EXPECT_FLOAT_EQ(size.x, 1920.0f);
  EXPECT_FLOAT_EQ(origin.x, 320.0f);
  EXPECT_FLOAT_EQ(origin.y, 0.0f);
  MainMenuWindow::content_area(ImVec2(600, 1000), size, origin); // portrait, narrower than 3:4
  EXPECT_FLOAT_EQ(size.y, 450.0f);
  EXPECT_FLOAT_EQ(origin.y, 275.0f);
  MainMenuWindow::content_area(ImVec2(1024, 768), size, origin);
  EXPECT_FLOAT_EQ(size.x, 1024.0f);
  EXPECT_FLOAT_EQ(origin.x, 0.0f);
}

TEST(MainMenu, NarrowColumnsShrinkTheMenuAndTheEmblemKeepsAboveTheButtons) {
  EXPECT_EQ(MainMenuWindow::fit_scale(1.0f, 1280.0f / 3.0f, 8.0f), 1.0f);
  EXPECT_EQ(MainMenuWindow::fit_scale(2.0f, 1920.0f / 3.0f, 8.0f), 1.0f) << "512 units at scale 2 fit";
  // 640 wide: columns of 213, where a 256 button would reach into the next column.
  const float narrow = MainMenuWindow::fit_scale(1.0f, 640.0f / 3.0f, 8.0f);
  EXPECT_NEAR(256.0f * narrow, 640.0f / 3.0f - 16.0f, 0.01f);
  // Centred on the window while it clears the buttons; else just above them, never above the top.
  EXPECT_EQ(MainMenuWindow::emblem_top(720.0f, 300.0f, 556.0f, 4.0f), 210.0f);
  EXPECT_EQ(MainMenuWindow::emblem_top(480.0f, 240.0f, 349.0f, 4.0f), 105.0f);
  EXPECT_EQ(MainMenuWindow::emblem_top(200.0f, 240.0f, 100.0f, 4.0f), 0.0f);
}

TEST(MainMenu, InstalledBitsAndBackgroundBlend) {
  EXPECT_FALSE(MainMenuWindow::game_installed(0, 1));
  EXPECT_TRUE(MainMenuWindow::game_installed(0x1, 1));
  EXPECT_FALSE(MainMenuWindow::game_installed(0x80, 2)); // the base set alone is not enough
  EXPECT_TRUE(MainMenuWindow::game_installed(0x100, 2));
  EXPECT_TRUE(MainMenuWindow::game_installed(0x200, 2));
  EXPECT_EQ(MainMenuWindow::background_for_blend(0.0f), IM_COL32(40, 2, 55, 255));
  EXPECT_EQ(MainMenuWindow::background_for_blend(1.0f), IM_COL32(0, 0, 53, 255));
  EXPECT_EQ(MainMenuWindow::background_for_blend(0.5f), IM_COL32(20, 1, 54, 255));
}

} // namespace
} // namespace tvl
