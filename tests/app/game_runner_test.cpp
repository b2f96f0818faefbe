// The game runner: each game booted on the generated data set with the real application and
// stepped on the test clock, its frames drawn without a validation error, scripted controls
// reaching the simulation tick.
#include "app/application.hpp"
#include "core/app_globals.hpp"
#include "core/version.hpp"
#include "core/game_action.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/tick_inputs.hpp"
#include "support/eventually.hpp"
#include "support/game_runner.hpp"
#include "support/private_display.hpp"
#include "support/process.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <SDL.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace tvl::test {
namespace {

// Width and height of a PNG file, 0 x 0 when it cannot be read.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.string().c_str()) == 0) return {0, 0};
  png_image_free(&image);
  return {image.width, image.height};
}

// The class in the WM_CLASS property of this process's top-level X window (the X server's own
// tools tell, as a desktop would see it); empty when there is none.
std::string x11_window_class_of_this_process() {
  const ProcessResult tree = run_process("/usr/bin/xwininfo", {"-root", "-children"});
  std::istringstream lines(tree.out);
  const std::string our_pid = "= " + std::to_string(::getpid());
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find("0x");
    if (at == std::string::npos) continue;
    const std::string id = line.substr(at, line.find(' ', at) - at);
    const ProcessResult props = run_process("/usr/bin/xprop", {"-id", id, "_NET_WM_PID", "WM_CLASS"});
    if (props.out.find("_NET_WM_PID(CARDINAL) " + our_pid + "\n") == std::string::npos) continue;
    // WM_CLASS(STRING) = "instance", "class"
    const std::size_t end = props.out.rfind('"');
    const std::size_t start = props.out.rfind('"', end - 1);
    if (props.out.find("WM_CLASS") == std::string::npos || end == std::string::npos ||
        start == std::string::npos)
      return {};
    return props.out.substr(start + 1, end - start - 1);
  }
  return {};
}

class GameRunnerTest : public ::testing::TestWithParam<std::uint8_t> {};

// Queues a release that counts itself freed.
void app_release_counter(Application& app, int& freed) {
  app.deletion_queues.release_queue().push_callback([&freed] { ++freed; });
}

// With synchronization validation between submissions too: each frame's copies and the start of
// its render pass against what the frame before it still does on the GPU.
TEST_P(GameRunnerTest, BootsAndDrawsItsFirstFramesWithoutValidationErrors) {
  const std::uint8_t game = GetParam();
  GameRunner runner({.game = game});
  EXPECT_EQ(active_game.load(), game);
  EXPECT_EQ(runner.ticks(), 0u);
  EXPECT_EQ(game::frame_counter.load(), 0u);

  const std::string name = game == 1 ? "older-game-first-frames" : "newer-game-first-frames";
  runner.draw_frame();
  const std::filesystem::path shot = runner.draw_frame(name);
  EXPECT_EQ(shot, GameRunner::screenshot_folder() / (name + ".png"));
  EXPECT_EQ(png_size(shot), std::make_pair(640u, 480u));
  EXPECT_EQ(runner.frames(), 2u);
  EXPECT_EQ(game::frame_counter.load(), 2u);
  EXPECT_EQ(runner.validation_errors(), 0u);
  for (int n = 0; n < 4; ++n) runner.draw_frame();
  EXPECT_EQ(runner.validation_errors(), 0u);

  // The desktop groups and names the window by the program's id.
  if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::string(driver) == "x11")
    EXPECT_EQ(x11_window_class_of_this_process(), app_identifier);
}

TEST_P(GameRunnerTest, StepsTicksAndFramesOnTheTestClockAlone) {
  const std::uint8_t game = GetParam();
  const std::int64_t period_ms = game == 1 ? 5 : 4;
  std::atomic<int> ticks_seen{0};
  GameRunner runner({.game = game, .simulation_tick = [&](game::Runtime&) { ++ticks_seen; }});
  // Wall time alone runs nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_EQ(ticks_seen.load(), 0);
  EXPECT_EQ(game::millisecond_clock.load(), 65536);

  std::vector<std::int64_t> clock_at_tick;
  runner.set_after_tick([&](std::uint64_t) { clock_at_tick.push_back(game::millisecond_clock.load()); });
  runner.run_ticks(100);
  EXPECT_EQ(ticks_seen.load(), 100);
  ASSERT_EQ(clock_at_tick.size(), 100u);
  for (std::size_t i = 0; i < clock_at_tick.size(); ++i)
    ASSERT_EQ(clock_at_tick[i], 65536 + period_ms * std::int64_t(i + 1)) << i;
  // Frames every 16 ms before the last tick's time, each counted once.
  const std::uint64_t frames = std::uint64_t(100 * period_ms - 1) / 16;
  EXPECT_EQ(runner.frames(), frames);
  EXPECT_EQ(game::frame_counter.load(), frames);
  // Each frame is noted at its own time on the test clock.
  EXPECT_DOUBLE_EQ(game::frame_time_ms.load(), 16.0);
}

// A benchmark reaches its scene on the test clock, then measures it in wall time: the clock runs
// on from where the test clock stood, never back, and the simulation ticks on by itself.
TEST_P(GameRunnerTest, HandedToWallTimeTheClockRunsOnAndTheTicksGoOnByThemselves) {
  std::atomic<int> ticks_seen{0};
  GameRunner runner({.game = GetParam(), .simulation_tick = [&](game::Runtime&) { ++ticks_seen; }});
  runner.run_ticks(50);
  const std::int64_t stood_at = game::millisecond_clock.load();
  runner.release_to_wall_time();
  EXPECT_THROW(runner.run_ticks(1), std::logic_error);
  const int stepped = ticks_seen.load();
  EXPECT_EQ(stepped, 50);
  // However slowly the machine runs: until the game's own clock has moved 100 ms on.
  for (int frame = 0; frame < 10000 && game::millisecond_clock.load() < stood_at + 100; ++frame) {
    ASSERT_TRUE(runner.wall_frame());
    ASSERT_GE(game::millisecond_clock.load(), stood_at);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_GE(game::millisecond_clock.load(), stood_at + 100);
  // The clock started from the test clock's time, not from the wall's.
  EXPECT_LT(game::millisecond_clock.load(), stood_at + 60000);
  for (int wait = 0; wait < 1000 && ticks_seen.load() == stepped; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GT(ticks_seen.load(), stepped);
  EXPECT_EQ(runner.validation_errors(), 0u);
}

TEST_P(GameRunnerTest, ScriptedControlsReachTheTickAndTheFrame) {
  GameRunner runner({.game = GetParam()});
  runner.run_ticks(12, [](std::uint64_t tick) {
    TickInput input;
    input.steering = tick < 6 ? -0.25f : 0.5f;
    input.accelerator = 1.0f;
    input.brake = 0.5f;
    input.actions = action_bit(GameAction::gear2);
    return input;
  });
  // The wheel is read live by the tick; the pedals and buttons come through the frame's merge.
  EXPECT_EQ(game::steering_input, 0.5f);
  EXPECT_TRUE(game::steering_not_gamepad);
  EXPECT_EQ(game::accelerator_fixed, 4096);
  EXPECT_EQ(game::brake_fixed, 2048);
  // The newer game reads its shifter only in its race modes, and this runs in attract mode: read
  // it here as the race frame would.
  game::update_shifter_gear();
  EXPECT_EQ(game::selected_gear.load(), 2);

  // Released, the controls go back at the next frame.
  runner.run_ticks(8);
  EXPECT_EQ(game::steering_input, 0.0f);
  EXPECT_EQ(game::accelerator_fixed, 0);
  EXPECT_EQ(runner.app().input.actions_held.load() & action_bit(GameAction::gear2), 0u);

  // A key goes through SDL's queue to the keyboard's bindings (keypad 1 by default).
  runner.press_key(SDL_SCANCODE_KP_1);
  runner.run_ticks(8);
  EXPECT_NE(runner.app().input.actions_held.load() & action_bit(GameAction::keypad_1), 0u);
  runner.release_key(SDL_SCANCODE_KP_1);
  runner.run_ticks(8);
  EXPECT_EQ(runner.app().input.actions_held.load() & action_bit(GameAction::keypad_1), 0u);
}

// One process runs both games in turn, as the shell does when the player switches: a game booted
// after the other chose a car starts with none chosen, so its races run as after a fresh start
// (the chosen car is part of every stored replay's state).
TEST(GameSwitch, AGameBootedAfterTheOtherChoseACarStartsWithNoneChosen) {
  for (const std::uint8_t game : {1, 2}) {
    GameRunner runner({.game = game});
    runner.run_ticks(10);
    EXPECT_EQ(game::chosen_car, -1) << "game " << int(game);
    game::chosen_car = 5;
  }
}

// What the games release while frames are stepped but not drawn (a run that only steps the game,
// a minimised window) is freed once the GPU has finished the frames drawn before, not left to
// pile up until the next drawn frame.
TEST_P(GameRunnerTest, ReleasesAreFreedWhileFramesAreSteppedWithoutDrawing) {
  GameRunner runner({.game = GetParam()});
  runner.draw_frame();
  runner.draw_frame();
  int freed = 0;
  for (int n = 0; n < 4; ++n) {
    app_release_counter(runner.app(), freed);
    runner.run_ticks(20);
  }
  EXPECT_GE(freed, 3) << "releases waited for a drawn frame";
  EXPECT_TRUE(runner.app().deletion_queues.frames[0].empty() &&
              runner.app().deletion_queues.frames[1].empty());
  runner.draw_frame();
  EXPECT_EQ(runner.validation_errors(), 0u);
}

// A tick that never ends holds the simulation thread, which nothing can join: the runner's step
// says which tick it is and ends the process, where the test would otherwise wait until ctest
// killed it without a word. On a display of its own, as the tests that capture the screen run.
[[noreturn]] void step_a_tick_that_never_ends() {
  const PrivateDisplay display(640, 480);
  std::atomic<bool> released{false};
  GameRunner runner({.game = 1,
                     .simulation_tick =
                         [&](game::Runtime&) {
                           while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                         },
                     .tick_limit = std::chrono::seconds(1)});
  runner.run_ticks(1);
  std::_Exit(0);
}

// The live processes (not zombies) with a variable in their environment whose entry ("NAME=value")
// starts with `start`.
int processes_with_environment(const std::string& start) {
  int found = 0;
  std::error_code ec;
  for (const auto& process : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream stat(process.path() / "stat");
    std::string text;
    // The state follows the name in parentheses, which may hold spaces.
    const std::size_t name_end = std::getline(stat, text) ? text.rfind(')') : std::string::npos;
    if (name_end == std::string::npos || name_end + 2 >= text.size()) continue;
    if (text[name_end + 2] == 'Z' || text[name_end + 2] == 'X') continue;
    std::ifstream environment(process.path() / "environ", std::ios::binary);
    for (std::string variable; std::getline(environment, variable, '\0');)
      if (variable.starts_with(start)) ++found;
  }
  return found;
}

TEST(GameRunnerDeathTest, ATickThatNeverEndsEndsTheTestInItsOwnWordsAndLeavesNothingBehind) {
  // A new process boots the game: fork would copy this one's threads half-way.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Its temporary folder is this test's own: what it leaves there is seen, and goes with it. (The
  // new process runs this test up to the statement, so its folders lie in one more of its own.)
  const TempDir child_temp("game-runner-death");
  const std::optional<std::string> old_temp =
      std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
  ::setenv("TMPDIR", child_temp.path().c_str(), 1);
  EXPECT_EXIT(
      step_a_tick_that_never_ends(), ::testing::ExitedWithCode(hung_test_status),
      "GameRunnerDeathTest.*The simulation tick 0 has not ended: no progress while it had 1 s to run");
  if (old_temp)
    ::setenv("TMPDIR", old_temp->c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  // Neither the generated data nor the configuration's folder, nor the display's server.
  std::string left;
  for (auto entry = std::filesystem::recursive_directory_iterator(child_temp.path());
       entry != std::filesystem::recursive_directory_iterator(); ++entry) {
    if (entry.depth() == 1) entry.disable_recursion_pending();
    left += " " + entry->path().lexically_relative(child_temp.path()).string();
  }
  EXPECT_EQ(left, "") << "left in the temporary folder";
  EXPECT_TRUE(eventually([&] {
    return processes_with_environment("TMPDIR=" + child_temp.path().string()) == 0;
  })) << "a process the test started outlived it";
}

INSTANTIATE_TEST_SUITE_P(BothGames, GameRunnerTest, ::testing::Values(std::uint8_t{1}, std::uint8_t{2}),
                         [](const auto& info) { return info.param == 1 ? "OlderGame" : "NewerGame"; });

} // namespace
} // namespace tvl::test
