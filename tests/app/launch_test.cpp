// The launch from the program's parts to the first frame: the steps the launch is timed in.
#include "app/application.hpp"
#include "game/runtime.hpp"
#include "platform/launch_timeline.hpp"

#include "support/game_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tvl {
namespace {

// The launch is timed in the steps the launch benchmark prints: every part of the application,
// the frame loop's renderers, the game's boot and the first frame, which ends it.
TEST(LaunchSteps, TheFirstFrameEndsTheLaunchOfEveryPart) {
  platform::begin_launch();
  test::GameRunner runner({.game = 1, .width = 320, .height = 240});
  EXPECT_TRUE(platform::launching());
  runner.draw_frame();
  EXPECT_FALSE(platform::launching());
  std::vector<std::string> names;
  for (const platform::LaunchStep& step : platform::launch_steps())
    names.push_back(step.background ? "[" + step.name + "]" : step.name);
  for (const char* expected : {"window", "Vulkan context", "swapchain manager", "UI layer", "UI: fonts",
                               "object renderer", "game sound", "game boot: road data",
                               "first frame: submit and present"})
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
}

} // namespace
} // namespace tvl
