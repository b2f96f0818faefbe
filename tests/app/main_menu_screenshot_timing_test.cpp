// The program under Xvfb: starts into the main menu, which a screenshot shows; a close
// request ends the loop, the configuration is saved and the process exits 0. It captures the
// whole screen of an X server of its own.
#include "support/build_paths.hpp"
#include "support/eventually.hpp"
#include "support/private_display.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace tvl {
namespace {

std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 256> buffer{};
  while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) out += buffer.data();
  pclose(pipe);
  return out;
}

std::string last_line(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string last;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) last = line;
  return last.empty() ? "none" : last;
}

struct Rgb {
  int r = -1, g = -1, b = -1;
};

// One pixel of a picture, through ImageMagick.
Rgb pixel(const std::filesystem::path& picture, int x, int y) {
  const std::string text = command_output(
      "convert '" + picture.string() + "' -format '%[fx:int(255*p{" + std::to_string(x) + "," +
      std::to_string(y) + "}.r)] %[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) +
      "}.g)] %[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) + "}.b)]' info:");
  Rgb c;
  std::sscanf(text.c_str(), "%d %d %d", &c.r, &c.g, &c.b);
  return c;
}

// The menu's background lies between the past colour (40, 2, 55) and the future one (0, 0, 53).
bool is_menu_background(Rgb c) {
  return c.r >= 0 && c.r <= 41 && c.g >= 0 && c.g <= 3 && c.b >= 52 && c.b <= 56;
}

TEST(MainMenuScreenshot, ProgramShowsTheMenuAndExitsCleanlyOnClose) {
  // The whole screen is captured: an X server of its own, where no other test's window shows.
  const test::PrivateDisplay display(1920, 1080);
  test::TempDir dir;
  // A configuration file in the working directory makes this a portable run: no user folders.
  { std::ofstream(dir / "tarnvale.toml") << ""; }
  const std::filesystem::path artifacts = TVL_TEST_ARTIFACT_DIR;
  std::filesystem::create_directories(artifacts);
  const std::filesystem::path shot = artifacts / "main_menu.png";
  std::filesystem::remove(shot);

  // What the program prints is its progress through the start-up.
  const std::filesystem::path output = dir / "program-output.txt";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(out, STDERR_FILENO) < 0) _exit(127);
    // The Vulkan loader unloads the driver at exit; allocations the driver still holds then look
    // like leaks of an unknown module, which the suppressions cannot name.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    execl(TVL_TARNVALE_EXE, TVL_TARNVALE_EXE, static_cast<char*>(nullptr));
    _exit(127);
  }

  // A loaded machine starts the program slowly: the wait gives up only once the program has
  // printed nothing new in a minute it had to run and still shows no menu.
  bool ended = false;
  const auto shown = [&] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != 0) return ended = true;
    std::system(("import -window root '" + shot.string() + "' 2>/dev/null").c_str());
    if (!std::filesystem::exists(shot)) return false;
    // Background in a corner and something else (the emblems) in the middle.
    if (!is_menu_background(pixel(shot, 4, 4))) return false;
    const std::string size = command_output("identify -format '%w %h' '" + shot.string() + "'");
    int w = 0, h = 0;
    std::sscanf(size.c_str(), "%d %d", &w, &h);
    return !is_menu_background(pixel(shot, w / 2, h / 2 - 30));
  };
  const auto printed = [&output] {
    std::error_code error;
    return std::filesystem::file_size(output, error);
  };
  const bool waited =
      test::eventually_while_moving(shown, printed, std::chrono::seconds(60), test::ChanceClock(pid));
  ASSERT_FALSE(ended) << "the program ended early; its last line: " << last_line(output);
  if (!waited) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    FAIL() << "no main menu on screen, and the program printed nothing in a minute it had to run; its last "
              "line: "
           << last_line(output) << "; see " << shot;
  }

  // Closing the window: SDL turns the termination request into its quit event.
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The configuration was written back at shutdown.
  std::ifstream saved(dir / "tarnvale.toml");
  const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("[display]"), std::string::npos);
  EXPECT_NE(text.find("interface_scale"), std::string::npos);
}

} // namespace
} // namespace tvl
