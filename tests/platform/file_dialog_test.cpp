// Open-file dialogs: filter patterns, file URIs from the desktop portal, and the zenity/kdialog
// fallbacks run as programs with an argument vector (stand-in scripts on PATH), down to the
// wizard's own path field when no chooser exists.
#include "platform/file_dialog.hpp"

#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

namespace tvl::platform {
namespace {

namespace fs = std::filesystem;

TEST(FileDialog, FilterGlobsAndFileUris) {
  EXPECT_EQ(filter_globs({"Drive", "chd;raw"}),
            (std::vector<std::string>{"*.chd", "*.CHD", "*.raw", "*.RAW"}));
  EXPECT_EQ(filter_globs({"All", "*"}), std::vector<std::string>{"*"});
  EXPECT_EQ(filter_globs({"Empty", ";;"}), std::vector<std::string>{});

  const std::pair<const char*, const char*> uris[] = {
      {"file:///home/a/cragmoor.chd", "/home/a/cragmoor.chd"},
      {"file://localhost/x%20y/%C3%A9.zip", "/x y/\xc3\xa9.zip"},
      {"file:///bad%2", "/bad%2"},
      {"file:///nul%00here", ""},       // a NUL would cut the host path short
      {"file://otherhost/share/a", ""}, // not a local file
      {"https://example.invalid/a", ""},
  };
  for (const auto& [uri, path] : uris) EXPECT_EQ(path_from_file_uri(uri), path) << uri;
}

// Runs the desktop dialog with only the given programs on PATH and no session bus.
class ChooserProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_bus = bus;
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("PATH", (bin.path().string() + ":/usr/bin:/bin").c_str(), 1);
    if (std::getenv("DISPLAY") == nullptr) setenv("DISPLAY", ":99", 1);
  }
  void TearDown() override {
    setenv("PATH", saved_path.c_str(), 1);
    if (!saved_bus.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", saved_bus.c_str(), 1);
  }
  void script(const std::string& name, const std::string& body) {
    const fs::path file = bin / name;
    std::ofstream(file) << "#!/bin/sh\n" << body;
    fs::permissions(file, fs::perms::owner_all);
  }
  FileDialogResult choose(bool many) {
    std::promise<FileDialogResult> promise;
    auto future = promise.get_future();
    const DialogFileFilter filters[] = {{"CHD or Raw Hard Drive", "chd;raw;bin"}, {"All Files", "*"}};
    auto dialog = show_open_file_dialog([&promise](FileDialogResult r) { promise.set_value(std::move(r)); },
                                        nullptr, filters, many);
    EXPECT_TRUE(test::eventually(
        [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return future.get();
  }

  test::TempDir bin;
  std::string saved_path;
  std::string saved_bus;
};

TEST_F(ChooserProgramTest, ZenityGetsItsArgumentsUnchangedAndNewlinesInNamesSurvive) {
  // Records its arguments one per line (a shell would have split or expanded them) and answers
  // with two paths, one with a newline in its name, joined by the separator it was given.
  const fs::path args = bin / "args";
  script("zenity", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + args.string() +
                       "'\nprintf '%s//%s\\n' '/data/a $(x) \"b\".chd' '/data/line\nbreak.raw'\n");
  FileDialogResult result = choose(true);
  ASSERT_EQ(result.kind, FileDialogResult::Kind::Chosen);
  EXPECT_EQ(result.paths, (std::vector<std::string>{"/data/a $(x) \"b\".chd", "/data/line\nbreak.raw"}));
  std::ifstream in(args);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::vector<std::string> expected = {
      "--file-selection",
      "--title=Tarnvale Setup",
      "--multiple",
      "--separator=//",
      "--file-filter=CHD or Raw Hard Drive | *.chd *.CHD *.raw *.RAW *.bin *.BIN",
      "--file-filter=All Files | *"};
  EXPECT_EQ(lines, expected);

  // A single choice is the whole answer.
  script("zenity", "printf '%s\\n' \"/data/line\nbreak.chd\"\n");
  result = choose(false);
  EXPECT_EQ(result.paths, std::vector<std::string>{"/data/line\nbreak.chd"});
}

TEST_F(ChooserProgramTest, AChooserThatCannotShowItsWindowGivesWayToTheNext) {
  script("zenity", "echo '(zenity:12): Gtk-WARNING **: cannot open display: :99' >&2\nexit 1\n");
  setenv("PATH", bin.path().c_str(), 1); // no kdialog either
  EXPECT_EQ(choose(false).kind, FileDialogResult::Kind::Unavailable);
  script("kdialog", "printf '%s\\n' /data/k.chd\n");
  EXPECT_EQ(choose(false).paths, std::vector<std::string>{"/data/k.chd"});
}

// kdialog puts newlines between several choices: they come as URLs, whose names hold a newline
// escaped, so a name with one comes back whole and the next name is not cut from it.
TEST_F(ChooserProgramTest, KdialogsSeveralChoicesKeepNewlinesInNames) {
  const fs::path args = bin / "args";
  script("zenity", "echo 'cannot open display: :99' >&2\nexit 1\n");
  script("kdialog", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + args.string() +
                        "'\nprintf '%s\\n' 'file:///data/line%0Abreak.raw' 'file:///data/a%20b%25.chd' "
                        "'https://example.org/c.chd'\n");
  FileDialogResult result = choose(true);
  ASSERT_EQ(result.kind, FileDialogResult::Kind::Chosen);
  EXPECT_EQ(result.paths, (std::vector<std::string>{"/data/line\nbreak.raw", "/data/a b%.chd"}));
  std::ifstream in(args);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[2], "--getopenurl");
  EXPECT_EQ(lines.back(), "--separate-output");
}

TEST_F(ChooserProgramTest, CancelledChooserAndNoChooserAtAll) {
  script("zenity", "exit 1\n");
  FileDialogResult result = choose(false);
  EXPECT_EQ(result.kind, FileDialogResult::Kind::Chosen);
  EXPECT_TRUE(result.paths.empty());

  fs::remove(bin / "zenity");
  setenv("PATH", bin.path().c_str(), 1); // neither zenity nor kdialog
  result = choose(false);
  EXPECT_EQ(result.kind, FileDialogResult::Kind::Unavailable);
}

TEST_F(ChooserProgramTest, ClosingAnOpenDialogEndsItsProgram) {
  // A program that ends when asked, and one that ignores the request (as does what it starts).
  for (const char* body : {"exec sleep 30\n", "trap '' TERM\nsleep 30\necho /data/late.chd\n"}) {
    script("zenity", body);
    bool called = false;
    // Counted in the time the test had to run: closing must not wait for the program's sleep.
    test::ChanceClock clock;
    {
      auto dialog = show_open_file_dialog([&called](FileDialogResult) { called = true; }, nullptr, {}, false);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_LT(clock.now(), std::chrono::seconds(10)) << body;
    EXPECT_FALSE(called);
  }
}

} // namespace
} // namespace tvl::platform
