// The command line, the help text and the crash path, run in the program itself where the
// process must end.
#include "core/config.hpp"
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
#include <unistd.h>

namespace fs = std::filesystem;
using tvl::test::run_process;
using tvl::test::TempDir;

namespace {

// Checks how the program starts and how it ends, partly by calling its functions in this process
// and partly by running the built executable and looking at what it leaves behind. Each child run
// gets an XDG_DATA_HOME inside a temporary folder, so its exit status, its output streams and the
// files under that folder are the evidence. The start-up tests also pass a working folder, because
// a tarnvale.toml found there changes where the log goes and whether the lock file is made. The
// video driver named in the environment decides how far a start gets before it fails.
bool folder_is_empty(const fs::path& p) { return fs::is_empty(p); }

// A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
// search or a count of 0, not as an exception.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // The search resumes one character after the last match, so overlapping matches count too: "aa"
  // is found twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// An environment in which SDL cannot start: the start-up runs up to SDL_Init and ends there.
std::map<std::string, std::string> sdl_refusing_env(const TempDir& home, const fs::path& runtime) {
  // The runtime folder is only named here; the tests create it before the run.
  return {{"XDG_DATA_HOME", home.path().string()},
          {"XDG_RUNTIME_DIR", runtime.string()},
          {"SDL_VIDEODRIVER", "no-such-driver"}};
}

// For user id 1000 the name is Tarnvale-Game-1000.lock. It has to follow the name the program
// uses: with a stale one, the check that no lock file exists would pass without proving anything.
fs::path lock_file_in(const fs::path& runtime) {
  return runtime / ("Tarnvale-Game-" + std::to_string(::getuid()) + ".lock");
}

} // namespace

TEST(CommandLine, OptionWordFromArguments) {
  struct Case {
    std::vector<std::string> args;
    std::uint32_t word;
  };
  // Options combine as bits: 0x1 for the console and 0x200 for "--Neov" give 0x201. Asking for
  // both games leaves neither bit, an unknown option does not disturb the others, and whatever
  // follows "--" is not read as an option.
  const Case cases[] = {
      {{}, 0},
      {{"--cgm"}, 0x100},
      {{"--Neov"}, 0x200},
      {{"--cgm", "--Neov"}, 0},
      {{"-C"}, 0x1},
      {{"--console", "--Neov"}, 0x201},
      {{"-C", "--no-such-option"}, 0x1},
      {{"--cgm", "--", "--Neov"}, 0x100},
      {{"--frame-log", "--cgm"}, 0x102},
  };
  for (const auto& c : cases) {
    std::vector<std::string> storage{"tarnvale"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    // The pointers are taken only once storage is complete, since a later insertion could move the
    // strings and leave argv dangling.
    for (auto& s : storage) argv.push_back(s.data());
    EXPECT_EQ(tvl::parse_command_line(static_cast<int>(argv.size()), argv.data()), c.word)
        << "arguments: " << testing::PrintToString(c.args);
  }
}

TEST(CommandLine, HelpPrintsTheOptionsAndTouchesNothing) {
  for (const char* flag : {"--help", "-h"}) {
    // A new home for each flag, so that nothing left by the first run can affect the second.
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
  // The message has to repeat the rejected value, so a general usage text would not be enough.
  EXPECT_NE(r.err.find("maybe"), std::string::npos) << r.err;
  EXPECT_TRUE(folder_is_empty(home.path()));
}

TEST(MessageBox, FlagsPerKind) {
  EXPECT_EQ(tvl::message_box_flags(1), 0x10u);
  EXPECT_EQ(tvl::message_box_flags(2), 0x20u);
  EXPECT_EQ(tvl::message_box_flags(3), 0x40u);
  // The kinds just outside 1 to 3 give no flag at all.
  EXPECT_EQ(tvl::message_box_flags(0), 0u);
  EXPECT_EQ(tvl::message_box_flags(4), 0u);
}

TEST(CrashPath, ExceptionBeforeTheLoggerGoesToStandardError) {
  // A home whose data folder cannot be made: the log folder fails during logging set-up.
  TempDir tmp("startup");
  // The temporary stream closes at the end of this statement, so the file is in place before the
  // program starts.
  std::ofstream(tmp / "not-a-folder") << "x";
  auto r = run_process(
      TVL_TARNVALE_EXE, {},
      {{"XDG_DATA_HOME", (tmp / "not-a-folder").string()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Exception: "), std::string::npos) << r.err;
  // The name of the failed call is part of the exception's text and shows that making the folder
  // was what failed.
  EXPECT_NE(r.err.find("create_directories"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("SDL: Failed to show dialog: "), std::string::npos) << r.err;
}

TEST(CrashPath, ExceptionIsLoggedAndABoxThatCannotBeShownDoesNotEndTheProgram) {
  TempDir home("startup");
  // The "fast" style forks without running the test again from its top, so the child writes into
  // this same home and its environment changes stay out of this process. The "threadsafe" style
  // would build another TempDir in the new process, and the log read below might not be the one
  // written.
  GTEST_FLAG_SET(death_test_style, "fast");
  // The crash path goes on to its usual end (SDL and the log shut down, status 1) when no box can
  // be shown: it never leaves from inside the box.
  EXPECT_EXIT(
      {
        ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        tvl::setup_logging(true);
        tvl::report_crash(std::runtime_error("the wheel came off"));
        const bool shown = tvl::show_message_box({2, "Tarnvale", "a notice"});
        tvl::shutdown_logging();
        std::_Exit(shown ? 3 : 7);
      },
      testing::ExitedWithCode(7), "");
  std::string log = read_file(home / "Tarnvale" / "Logs" / "tarnvale.log");
  EXPECT_NE(log.find("[E] [t "), std::string::npos) << log;
  EXPECT_NE(log.find("Exception: the wheel came off"), std::string::npos) << log;
  // One failure comes from the box of the crash report and one from the notice shown after it.
  // Status 7 already says the second call returned false.
  EXPECT_EQ(count_of(log, "SDL: Failed to show dialog: "), 2u) << log;
}

TEST(StartUp, AFailedSdlStartEndsWithStatusOneBeforeTheConfigurationIsMade) {
  TempDir home("startup");
  TempDir work("startup-work");
  fs::create_directories(home / "run");
  auto r = run_process(TVL_TARNVALE_EXE, {}, sdl_refusing_env(home, home / "run"), work.path().string());
  EXPECT_EQ(r.exit_code, 1);
  const std::string log = read_file(home / "Tarnvale" / "Logs" / "tarnvale.log");
  // The log exists while the configuration does not, which fixes the order: logging first, then
  // SDL, then the configuration.
  EXPECT_EQ(count_of(log, "SDL: Failed to initialize SDL. Error: "), 1u) << log;
  EXPECT_FALSE(fs::exists(home / "Tarnvale" / "tarnvale.toml"));
  EXPECT_TRUE(fs::exists(lock_file_in(home / "run"))) << "without a local configuration the mutex is made";
}

TEST(StartUp, ALocalConfigurationWritesNoLogAndMakesNoMutex) {
  TempDir home("startup");
  TempDir work("startup-work");
  fs::create_directories(home / "run");
  // Opening the stream creates the file in the working folder, and its presence there makes the
  // configuration a local one.
  std::ofstream(work / "tarnvale.toml") << "";
  auto r = run_process(TVL_TARNVALE_EXE, {}, sdl_refusing_env(home, home / "run"), work.path().string());
  EXPECT_EQ(r.exit_code, 1);
  // With no log file to read, the message is looked for on standard output.
  EXPECT_NE(r.out.find("SDL: Failed to initialize SDL"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(home / "Tarnvale" / "Logs"));
  EXPECT_FALSE(fs::exists(lock_file_in(home / "run")));
}

TEST(StartUp, AClosedStandardOutputDoesNotTakeTheLogFile) {
  // With standard output closed at start, the log file would take its descriptor and the
  // console sink would write every line into it a second time.
  TempDir home("startup");
  TempDir work("startup-work");
  fs::create_directories(home / "run");
  // The last argument lists the descriptors closed in the child. POSIX hands out the lowest free
  // number, so the next file opened could become descriptor 1.
  auto r = run_process(TVL_TARNVALE_EXE, {}, sdl_refusing_env(home, home / "run"), work.path().string(),
                       {STDOUT_FILENO});
  EXPECT_EQ(r.exit_code, 1);
  const std::string log = read_file(home / "Tarnvale" / "Logs" / "tarnvale.log");
  EXPECT_EQ(count_of(log, "SDL: Failed to initialize SDL. Error: "), 1u) << log;
  EXPECT_EQ(count_of(log, "Diagnostic information:"), 1u) << log;
}

TEST(StartUp, AGameStartsDirectlyOnlyFromAnExistingConfigurationWithThatGameSetUp) {
  TempDir dir("startup");
  tvl::Config config(dir / "tarnvale.toml", true);
  struct Case {
    std::uint32_t options;
    bool existed;
    std::uint8_t cgm_done, neov_done;
    std::uint8_t game;
  };
  // In 0x101 the console bit does not stand in the way of game 1, while 0x300 asks for both games
  // and gets none. The last case must leave both games set up, because the checks after the loop
  // rely on it.
  const Case cases[] = {
      {0x100, true, 1, 1, 1},  {0x200, true, 1, 1, 2}, {0x101, true, 1, 0, 1},
      {0x100, false, 1, 1, 0}, // the very first start: the file did not exist before
      {0x200, true, 1, 0, 0},  // the future asked for but not set up
      {0x100, true, 0, 1, 0},  {0x000, true, 1, 1, 0}, {0x300, true, 1, 1, 0},
  };
  for (const Case& c : cases) {
    config.cgm_setup_complete = c.cgm_done;
    config.neov_setup_complete = c.neov_done;
    EXPECT_EQ(tvl::direct_start_game(c.options, c.existed, config), c.game)
        << std::hex << c.options << " existed " << c.existed << " set up " << int(c.cgm_done)
        << int(c.neov_done);
  }
  // Both set up, but their data folder is away (an unplugged drive): the shell opens.
  config.set_asset_folder(dir / "unplugged");
  // The folder was never created. Everything else matches the cases that returned 1 and 2, so only
  // its absence can turn the answer into 0.
  EXPECT_EQ(tvl::direct_start_game(0x100, true, config), 0);
  EXPECT_EQ(tvl::direct_start_game(0x200, true, config), 0);
}

TEST(StartUp, AnApplicationThatCannotBeBuiltStillSavesTheConfigurationAndEndsWithStatusOne) {
  // SDL's dummy video driver starts but has no Vulkan, so the window cannot be made.
  TempDir home("startup");
  TempDir work("startup-work");
  fs::create_directories(home / "Tarnvale");
  // A table the program does not know, written beforehand to see whether saving keeps it.
  std::ofstream(home / "Tarnvale" / "tarnvale.toml") << "[kept_table]\nkept = 1\n";
  auto r = run_process(TVL_TARNVALE_EXE, {},
                       {{"XDG_DATA_HOME", home.path().string()},
                        {"XDG_RUNTIME_DIR", home.path().string()},
                        {"SDL_VIDEODRIVER", "dummy"},
                        {"SDL_AUDIODRIVER", "dummy"},
                        {"DISPLAY", ""},
                        {"WAYLAND_DISPLAY", ""}},
                       work.path().string());
  EXPECT_EQ(r.exit_code, 1);
  const std::string log = read_file(home / "Tarnvale" / "Logs" / "tarnvale.log");
  EXPECT_NE(log.find("Exception: "), std::string::npos) << log;
  EXPECT_NE(log.find("SDL: Failed to show dialog: "), std::string::npos) << log;
  const std::string saved = read_file(home / "Tarnvale" / "tarnvale.toml");
  // The file written above had no [version] table, so finding one proves that the program saved it
  // again.
  EXPECT_NE(saved.find("[version]"), std::string::npos) << "saved while the unwinding deleted it:\n" << saved;
  EXPECT_NE(saved.find("kept = 1"), std::string::npos) << saved;
}
