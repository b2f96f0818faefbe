// The launch from the program's parts to the first frame: the order in which the start-up gives
// the software driver its pipelines and its queue work, and the steps the launch is timed in.
#include "app/application.hpp"
#include "app/frame_loop.hpp"
#include "app/main_menu.hpp"
#include "app/ui_layer.hpp"
#include "core/config.hpp"
#include "render/view_state.hpp"
#include "game/runtime.hpp"
#include "platform/launch_timeline.hpp"

#include "support/game_runner.hpp"
#include "support/screenshot_picture.hpp"
#include "support/vulkan_call_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tvl {
namespace {

// Starts recording the Vulkan calls once the device exists: the swapchain manager is the first
// part built on it.
class RecordFromTheSwapchain : public game::BuildStepObserver {
public:
  void building(std::string_view member) override {
    if (member == "swapchain manager") order.start();
  }
  void destroyed(std::string_view) override {}
  test::VulkanCallOrder order;
};

class Launch : public testing::TestWithParam<std::uint8_t> {
protected:
  void TearDown() override { game::build_step_observer = nullptr; }
};

// The software driver builds a pipeline only while its queue is idle: one made after the
// start-up's first submission would wait for the swapchain targets' clear and the uploads queued
// behind it.
TEST_P(Launch, EveryPipelineOfTheStartUpIsBuiltBeforeItsQueueRuns) {
  RecordFromTheSwapchain recorder;
  game::build_step_observer = &recorder;
  test::GameRunner runner({.game = GetParam(), .width = 320, .height = 240, .msaa_samples = 4});
  game::build_step_observer = nullptr;
  recorder.order.stop();

  const std::vector<std::string>& seen = recorder.order.calls;
  const auto first_submit = std::find(seen.begin(), seen.end(), "submit");
  ASSERT_NE(first_submit, seen.end()) << "the boot submitted nothing";
  // The overlay, quad, world-quad and object renderers' pipelines (the UI's own goes through
  // the ImGui back end's functions).
  EXPECT_GE(std::count(seen.begin(), first_submit, "pipeline"), 4);
  EXPECT_EQ(std::count(first_submit, seen.end(), "pipeline"), 0) << "a pipeline waited for the queue";
  // The first frame still finds everything it needs: the font image, the cleared targets, the
  // batchers' indices and the boot's textures.
  const std::uint64_t drawn = runner.loop().frames_drawn();
  const std::filesystem::path first_frame =
      runner.draw_frame(GetParam() == 1 ? "launch-first-frame-older" : "launch-first-frame-newer");
  EXPECT_EQ(runner.validation_errors(), 0u);
  // That frame is the blank screen, one colour, the game's boot starts on, which is why no draw
  // state of the games' screens is built before it: a picture there would wait for the driver to
  // build them. It is cleared on the swapchain image, without the multisampled pass and resolve.
  EXPECT_EQ(runner.loop().frames_cleared(), 1u);
  EXPECT_EQ(runner.loop().frames_drawn(), drawn);
  const test::Picture picture = test::read_picture(first_frame);
  ASSERT_TRUE(picture.image);
  const std::uint32_t clear = picture.rgb(0, 0);
  int other = 0;
  for (int y = 0; y < int(picture.image->height); ++y)
    for (int x = 0; x < int(picture.image->width); ++x) other += picture.rgb(x, y) != clear ? 1 : 0;
  EXPECT_EQ(other, 0) << "the game's first frame shows a picture";
}

INSTANTIATE_TEST_SUITE_P(BothGames, Launch, testing::Values(std::uint8_t{1}, std::uint8_t{2}),
                         [](const auto& info) { return info.param == 1 ? "Older" : "Newer"; });

// The launch is timed in the steps the launch benchmark prints: every part of the application,
// the frame loop's renderers, the window's first frame, the warm-up and the game's boot behind
// it, and the game's first frame, which ends it.
TEST(LaunchSteps, TheWindowShowsAFrameBeforeTheBootAndTheGamesFirstFrameEndsTheLaunch) {
  platform::begin_launch();
  test::GameRunner runner({.game = 1, .width = 320, .height = 240, .msaa_samples = 4});
  EXPECT_TRUE(platform::launching());
  EXPECT_EQ(runner.loop().start_frames(), 1);
  const double first_frame = platform::launch_first_frame_ms();
  EXPECT_GT(first_frame, 0.0) << "no frame before the boot";
  runner.draw_frame();
  EXPECT_FALSE(platform::launching());
  EXPECT_GT(platform::launch_total_ms(), first_frame);
  EXPECT_EQ(runner.validation_errors(), 0u);

  std::vector<std::string> names;
  const std::vector<platform::LaunchStep> steps = platform::launch_steps();
  const auto step_named = [&](std::string_view name) {
    return std::find_if(steps.begin(), steps.end(), [&](const auto& s) { return s.name == name; });
  };
  for (const platform::LaunchStep& step : steps)
    names.push_back(step.background ? "[" + step.name + "]" : step.name);
  for (const char* expected :
       {"window", "Vulkan context", "swapchain manager", "UI layer", "UI: fonts", "object renderer",
        "start-up uploads", "start frame", "pipeline warm-up", "game sound", "game boot: road data",
        "first frame: submit and present", "[sound ROMs read ahead]"})
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
  // The start frame was on screen before the warm-up and the boot began.
  const auto warm_up = step_named("pipeline warm-up");
  const auto boot = step_named("game sound");
  ASSERT_NE(warm_up, steps.end());
  ASSERT_NE(boot, steps.end());
  EXPECT_LE(first_frame, warm_up->start_ms);
  EXPECT_LE(first_frame, boot->start_ms);
  // A game's launch builds the interface's fonts, the CPU's work alone, after the queue was given
  // the start frame.
  const auto fonts = step_named("UI: fonts");
  ASSERT_NE(fonts, steps.end());
  EXPECT_GE(fonts->start_ms, warm_up->end_ms);
}

// With its scale set, the interface's fonts are built on a thread of their own beside the engine
// parts: the main thread's launch has no font step, and the interface draws from that atlas.
TEST(LaunchSteps, TheInterfaceFontsAreBuiltBesideTheEnginesStart) {
  platform::begin_launch();
  test::GameRunner runner({.game = 2, .width = 320, .height = 240, .configure = [](Config& config) {
                             config.display.interface_scale = 1.25f;
                           }});
  runner.draw_frame();
  EXPECT_EQ(runner.validation_errors(), 0u);
  std::vector<std::string> names;
  for (const platform::LaunchStep& step : platform::launch_steps())
    names.push_back(step.background ? "[" + step.name + "]" : step.name);
  EXPECT_EQ(std::find(names.begin(), names.end(), "UI: fonts"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "[UI: fonts ahead]"), names.end());

  const UiFonts& fonts = runner.app().ui->ui_context().fonts;
  ASSERT_NE(fonts.regular, nullptr);
  ASSERT_NE(fonts.prompts, nullptr);
  EXPECT_EQ(fonts.regular->ContainerAtlas, ImGui::GetIO().Fonts);
  EXPECT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
  // At the configured scale: 20 pixels at 1, so 25.
  EXPECT_EQ(fonts.regular->FontSize, 25.0f);
  // The pause menu's text comes from it (kept to look at).
  runner.press_key(SDL_SCANCODE_ESCAPE);
  runner.draw_frame();
  runner.release_key(SDL_SCANCODE_ESCAPE);
  runner.draw_frame("fonts-built-ahead-pause-menu");
  EXPECT_EQ(runner.validation_errors(), 0u);
}

// Started in the shell, the start frame shows the menu's own background, so the menu does not
// come up over a black window.
TEST(LaunchSteps, TheShellsStartFrameShowsTheMenusBackground) {
  test::GameRunner runner({.game = 1, .width = 320, .height = 240, .start_in_shell = true});
  ASSERT_EQ(runner.loop().start_frames(), 1);
  const ImU32 background = MainMenuWindow::background_for_blend(0.0f);
  const auto channel = [](float c) { return static_cast<ImU32>(std::lround(c * 255.0f)); };
  EXPECT_EQ(channel(clear_color.red), background & 0xFFu);
  EXPECT_EQ(channel(clear_color.green), (background >> 8) & 0xFFu);
  EXPECT_EQ(channel(clear_color.blue), (background >> 16) & 0xFFu);
}

} // namespace
} // namespace tvl
