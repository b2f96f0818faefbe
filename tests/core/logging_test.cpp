// Log rotation, the banner and the logger's set-up.
#include "core/logging.hpp"

#include "support/temp_dir.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <regex>
#include <set>

namespace fs = std::filesystem;
using tvl::test::TempDir;

namespace {

// The temporary stream is closed at the end of its statement, before the time is set. If it were
// still open, a later flush could put the current time back. The tests depend on this time for the
// rotated name and for the order of age.
void write_log(const fs::path& p, const std::string& text, std::int64_t utc_seconds) {
  std::ofstream(p, std::ios::binary) << text;
  auto sys = std::chrono::system_clock::time_point(std::chrono::seconds(utc_seconds));
  fs::last_write_time(p, std::chrono::file_clock::from_sys(sys));
}

// A file that cannot be opened reads as an empty string, so a missing log shows up in the callers'
// checks on its text.
std::string read_log(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Sets logging up for a user data folder below home and shuts it down again, in a child process
// (the folders are worked out once per process).
void log_once_in_child(const fs::path& home, bool file_logging) {
  // The "fast" style forks and runs the statement straight away in the child, so the changed
  // environment variable never reaches the other tests.
  GTEST_FLAG_SET(death_test_style, "fast");
  // XDG_DATA_HOME must be set before setup_logging, which works out the folders. _Exit runs no
  // destructors or exit handlers, so shutdown_logging has to come before it.
  EXPECT_EXIT(
      {
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);
        tvl::setup_logging(file_logging);
        tvl::shutdown_logging();
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// 2026-12-13 19:26:48 UTC
constexpr std::int64_t base_time = 1797190008;

} // namespace

TEST(LogRotation, DatedNameIsUtc) {
  // The name is built from whole seconds in UTC, so the result is the same in any time zone the
  // test runs in.
  EXPECT_EQ(tvl::rotated_log_name(base_time), "tarnvale-20261213-192648.log");
  EXPECT_EQ(tvl::rotated_log_name(0), "tarnvale-19700101-000000.log");
}

TEST(LogRotation, FirstRunRotatesNothing) {
  TempDir dir("logs");
  // log_rotation_error is shared by the whole process. It is cleared first so that a message left
  // by another test is not taken for one from this call.
  tvl::log_rotation_error.clear();
  // The path is returned although the file does not exist yet. An empty path is the sign that file
  // logging is off.
  EXPECT_EQ(tvl::rotate_log_files_in(dir.path()), dir / "tarnvale.log");
  EXPECT_TRUE(fs::is_empty(dir.path()));
  EXPECT_TRUE(tvl::log_rotation_error.empty());
}

TEST(LogRotation, MissingOrFileFolderTurnsFileLoggingOff) {
  TempDir dir("logs");
  EXPECT_TRUE(tvl::rotate_log_files_in(dir / "missing").empty());
  std::ofstream(dir / "file") << "x";
  EXPECT_TRUE(tvl::rotate_log_files_in(dir / "file").empty());
}

TEST(LogRotation, SevenLogsLeaveFiveAndTheCurrentIsMoved) {
  TempDir dir("logs");
  // Six older logs (one not ours but matching the name) and the current one, newest.
  for (int i = 0; i < 6; ++i)
    write_log(dir / ("tarnvale-old" + std::to_string(i) + ".log"), "old", base_time - 600 + i * 60);
  write_log(dir / "tarnvale.log", "current", base_time);
  write_log(dir / "notes.txt", "keep", base_time - 10000);
  tvl::log_rotation_error.clear();
  EXPECT_EQ(tvl::rotate_log_files_in(dir.path()), dir / "tarnvale.log");
  EXPECT_TRUE(tvl::log_rotation_error.empty()) << tvl::log_rotation_error;
  auto names = names_in(dir.path());
  // The older logs are 600 down to 300 seconds older than the current one. Old0 and old1 go, and
  // old2 to old5 plus the renamed current log make five. notes.txt is older than all of them but
  // stays, as its name does not match.
  const std::set<std::string> expected = {"tarnvale-old3.log",
                                          "tarnvale-old4.log",
                                          "tarnvale-old5.log",
                                          "tarnvale-old2.log",
                                          "tarnvale-20261213-192648.log",
                                          "notes.txt"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(read_log(dir / "tarnvale-20261213-192648.log"), "current");
}

TEST(LogRotation, SameSecondReplacesTheEarlierRotatedLog) {
  TempDir dir("logs");
  write_log(dir / "tarnvale-20261213-192648.log", "first run", base_time);
  // Both logs carry the same second, so the current log's new name is already taken and the
  // earlier file gives way.
  write_log(dir / "tarnvale.log", "second run", base_time);
  tvl::rotate_log_files_in(dir.path());
  EXPECT_EQ(read_log(dir / "tarnvale-20261213-192648.log"), "second run");
  EXPECT_FALSE(fs::exists(dir / "tarnvale.log"));
}

TEST(LogRotation, FailedRotationKeepsThePreviousLog) {
  TempDir home("logs");
  fs::path logs = home / "Tarnvale" / "Logs";
  // A non-empty folder sits where the rotated log should go. A file cannot be renamed over it, so
  // rotation fails, provided that tarnvale.log keeps exactly base_time as its write time.
  fs::create_directories(logs / "tarnvale-20261213-192648.log" / "blocker");
  write_log(logs / "tarnvale.log", "previous run\n", base_time);
  log_once_in_child(home.path(), true);
  std::string log = read_log(logs / "tarnvale.log");
  // rfind with position 0 matches only at the very start, so this checks a prefix.
  EXPECT_EQ(log.rfind("previous run\n", 0), 0u) << "the previous run's lines come first";
  EXPECT_NE(log.find("[E] [t "), std::string::npos);
  EXPECT_NE(log.find("Failed to rotate logs. Logging will continue from existing file. Reason for failure: "),
            std::string::npos)
      << log;
}

TEST(LogRotation, ALogThatKeepsFailingToRotateIsCapped) {
  TempDir home("logs");
  fs::path logs = home / "Tarnvale" / "Logs";
  fs::create_directories(logs / "tarnvale-20261213-192648.log" / "blocker");
  write_log(logs / "tarnvale.log", "previous run\n", base_time);
  // One byte over the limit is enough to have the log started anew instead of continued.
  fs::resize_file(logs / "tarnvale.log", tvl::max_continued_log_bytes + 1);
  // Resizing changed the write time. It is set back so that the rotated name again meets the
  // blocking folder; otherwise the rotation would succeed and the limit would not come into play.
  fs::last_write_time(logs / "tarnvale.log",
                      std::chrono::file_clock::from_sys(
                          std::chrono::system_clock::time_point(std::chrono::seconds(base_time))));
  log_once_in_child(home.path(), true);
  const std::string log = read_log(logs / "tarnvale.log");
  EXPECT_LT(log.size(), std::size_t{1} << 20);
  EXPECT_EQ(log.rfind("[", 0), 0u) << "the log starts with this run's lines";
  EXPECT_NE(log.find("was started anew"), std::string::npos) << log;
}

TEST(Logging, BannerOpensTheLogInThePattern) {
  TempDir home("logs");
  log_once_in_child(home.path(), true);
  std::string log = read_log(home / "Tarnvale" / "Logs" / "tarnvale.log");
  // A dot does not match a line break in these patterns, so each one has to fit on a single line.
  // They are searched one by one, so the order of the lines is not checked.
  const char* lines[] = {
      R"(\[\d\d:\d\d:\d\d\.\d{3}\] \[I\] \[t \d+\] Tarnvale 0\.7\.0 \(5c0e7a19\)\n)",
      R"(\[I\] \[t \d+\] Diagnostic information:\n)",
      R"(\[I\] \[t \d+\]   Processor - .* \(CPUID Vendor: .*, Sockets: \d+, Physical CPUs: \d+, Logical CPUs: \d+\)\n)",
      R"(\[I\] \[t \d+\]   Memory - Available: \d+\.\d MB, Total: \d+\.\d MB, Percent Used: \d+\.\d\d%\n)",
      R"(\[I\] \[t \d+\]   Operating System - .+ \(.+ v\d+\.\d+\.\d+\.\d+\)\n)",
  };
  for (const char* pattern : lines)
    EXPECT_TRUE(std::regex_search(log, std::regex(pattern))) << pattern << "\n" << log;
  EXPECT_EQ(log.find("File-based logging is disabled."), std::string::npos);
}

TEST(Logging, WithoutFileLoggingNothingIsWritten) {
  TempDir home("logs");
  log_once_in_child(home.path(), false);
  // Not even the log folders are created below home.
  EXPECT_TRUE(fs::is_empty(home.path()));
}

TEST(Logging, BytesToMebibytes) {
  EXPECT_FLOAT_EQ(tvl::bytes_to_mib(0), 0.0f);
  EXPECT_FLOAT_EQ(tvl::bytes_to_mib(1048576), 1.0f);
  // This is 24 * 1024 MiB. The byte count needs more than 32 bits, so the parameter has to be a
  // 64-bit type.
  EXPECT_FLOAT_EQ(tvl::bytes_to_mib(25769803776ull), 24576.0f);
  EXPECT_FLOAT_EQ(tvl::bytes_to_mib(524288), 0.5f);
}
