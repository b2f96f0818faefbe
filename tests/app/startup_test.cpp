// The command line, the help text and the crash path, run in the program itself where the
// process must end.
#include "core/logging.hpp"
#include "app/startup.hpp"

#include "support/build_paths.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <SDL.h>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace fs = std::filesystem;
using tvl::test::run_process;
using tvl::test::TempDir;

namespace {

bool folder_is_empty(const fs::path& p) { return fs::is_empty(p); }

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

TEST(CommandLine, OptionWordFromArguments) {
  struct Case {
    std::vector<std::string> args;
    std::uint32_t word;
  };
  const Case cases[] = {
      {{}, 0},
      {{"--cgm"}, 0x100},
      {{"--Neov"}, 0x200},
      {{"--cgm", "--Neov"}, 0},
      {{"-C"}, 0x1},
      {{"--console", "--Neov"}, 0x201},
      {{"-C", "--no-such-option"}, 0x1},
      {{"--cgm", "--", "--Neov"}, 0x100},
  };
  for (const auto& c : cases) {
    std::vector<std::string> storage{"tarnvale"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    EXPECT_EQ(tvl::parse_command_line(static_cast<int>(argv.size()), argv.data()), c.word)
        << "arguments: " << testing::PrintToString(c.args);
  }
}

TEST(CommandLine, HelpPrintsTheOptionsAndTouchesNothing) {
  for (const char* flag : {"--help", "-h"}) {
    TempDir home("startup");
    auto r = run_process(TVL_TARNVALE_EXE, {flag}, {{"XDG_DATA_HOME", home.path().string()}});
    EXPECT_EQ(r.exit_code, 0) << flag;
    for (const char* text : {"Tarnvale 0.7.0-5c0e7a19", "Start directly into the driving game of the past...",
                             "Start directly into the driving game of the future...",
                             "Keep console window after starting", "Show supported command line arguments"})
      EXPECT_NE(r.out.find(text), std::string::npos) << flag << ": " << text;
    EXPECT_TRUE(folder_is_empty(home.path())) << "no log, configuration or folder may be created";
  }
}

TEST(CommandLine, MalformedValueEndsWithStatusOne) {
  TempDir home("startup");
  auto r = run_process(TVL_TARNVALE_EXE, {"--cgm=maybe"}, {{"XDG_DATA_HOME", home.path().string()}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("maybe"), std::string::npos) << r.err;
  EXPECT_TRUE(folder_is_empty(home.path()));
}

TEST(MessageBox, FlagsPerKind) {
  EXPECT_EQ(tvl::message_box_flags(1), 0x10u);
  EXPECT_EQ(tvl::message_box_flags(2), 0x20u);
  EXPECT_EQ(tvl::message_box_flags(3), 0x40u);
  EXPECT_EQ(tvl::message_box_flags(0), 0u);
  EXPECT_EQ(tvl::message_box_flags(4), 0u);
}

TEST(CrashPath, ExceptionBeforeTheLoggerGoesToStandardError) {
  // A home whose data folder cannot be made: the log folder fails during logging set-up.
  TempDir tmp("startup");
  std::ofstream(tmp / "not-a-folder") << "x";
  auto r = run_process(
      TVL_TARNVALE_EXE, {},
      {{"XDG_DATA_HOME", (tmp / "not-a-folder").string()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Exception: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("create_directories"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("SDL: Failed to show dialog: "), std::string::npos) << r.err;
}

TEST(CrashPath, ExceptionIsLoggedAndTheBoxIsAttempted) {
  TempDir home("startup");
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        tvl::setup_logging(true);
        tvl::report_crash(std::runtime_error("the wheel came off"));
        std::_Exit(0); // not reached: the box cannot be shown without a display
      },
      testing::ExitedWithCode(1), "");
  std::string log = read_file(home / "Tarnvale" / "Logs" / "tarnvale.log");
  EXPECT_NE(log.find("[E] [t "), std::string::npos) << log;
  EXPECT_NE(log.find("Exception: the wheel came off"), std::string::npos) << log;
  EXPECT_NE(log.find("SDL: Failed to show dialog: "), std::string::npos) << log;
}
