// The per-user folders and the documents' search order; each case runs in a child process
// because the folders are worked out once per process.
#include "core/user_folders.hpp"
#include "core/save_data_folder.hpp"

#include "support/temp_dir.hpp"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using tvl::test::TempDir;

namespace {

void touch_file(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "doc";
}

// Runs body in a child process; the child exits 0 only when body returns true.
#define EXPECT_IN_CHILD(body)                                                                                \
  do {                                                                                                       \
    GTEST_FLAG_SET(death_test_style, "fast");                                                                \
    EXPECT_EXIT(std::_Exit((body) ? 0 : 3), testing::ExitedWithCode(0), "");                                 \
  } while (0)

} // namespace

TEST(UserFolders, LayoutBelowXdgDataHome) {
  TempDir home("folders");
  EXPECT_IN_CHILD(([&] {
    ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    const fs::path app = home / "Tarnvale";
    bool ok = tvl::user_app_folder() == app && fs::is_directory(app);
    ok = ok && tvl::user_data_folder() == app / "Data" && !fs::exists(app / "Data");
    const fs::path& logs = tvl::user_log_folder();
    ok = ok && logs == app / "Logs" && fs::is_directory(logs);
    // A second call gives the same path and does not make the folder again.
    fs::remove(logs);
    ok = ok && &tvl::user_log_folder() == &logs && !fs::exists(logs);
    return ok;
  }()));
}

TEST(UserFolders, TheProgramsFoldersAreItsOwnersOnly) {
  TempDir home("folders");
  EXPECT_IN_CHILD(([&] {
    // Whatever the user's file-creation mask, the folders are made private from the start.
    ::umask(0);
    ::setenv("XDG_DATA_HOME", (home / "new").c_str(), 1);
    const auto owner_only = [](const fs::path& p) {
      return fs::status(p).permissions() == fs::perms::owner_all;
    };
    bool ok =
        owner_only(tvl::user_app_folder()) && owner_only(home / "new") && owner_only(tvl::user_log_folder());
    tvl::migrate_save_data(tvl::user_app_folder());
    return ok && owner_only(tvl::user_app_folder() / "hillrn");
  }()));
}

TEST(UserFolders, DefaultsToLocalShareBelowHome) {
  TempDir home("folders");
  EXPECT_IN_CHILD(([&] {
    ::setenv("HOME", home.path().c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    return tvl::user_app_folder() == home / ".local" / "share" / "Tarnvale";
  }()));
}

TEST(UserFolders, UnknownHomeFallsBackToTheAccount) {
  EXPECT_IN_CHILD(([&] {
    ::unsetenv("HOME");
    return !tvl::user_profile_folder().empty() && tvl::user_profile_folder().is_absolute();
  }()));
}

TEST(UserFolders, ExecutableFolderIsTheTestsFolder) {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  ASSERT_GT(n, 0);
  EXPECT_EQ(tvl::executable_folder(), fs::path(std::string(buf, static_cast<size_t>(n))).parent_path());
}

TEST(Documents, SearchOrder) {
  TempDir work("docs");
  EXPECT_IN_CHILD(([&] {
    if (::chdir(work.path().c_str()) != 0) return false;
    fs::path out;
    // Nothing in the working directory: the copy the build places beside the programs.
    if (tvl::find_doc_file(out, 0) != tvl::executable_folder().parent_path() / "share" / "doc" / "README.txt")
      return false;
    touch_file(work / "share" / "doc" / "README.txt");
    if (tvl::find_doc_file(out, 0) != fs::path("share") / "doc" / "README.txt") return false;
    // The working directory wins over share/doc; 2 asks for the read-me, 3 for the licence.
    touch_file(work / "README.txt");
    if (tvl::find_doc_file(out, 2) != fs::path("README.txt")) return false;
    touch_file(work / "LICENSE.txt");
    return tvl::find_doc_file(out, 3) == fs::path("LICENSE.txt") && out == fs::path("LICENSE.txt");
  }()));
}

TEST(Documents, FindFileInFolder) {
  TempDir dir("docs");
  fs::path out = "unchanged";
  EXPECT_FALSE(tvl::find_file_in_folder(dir / "missing", "README.txt", out));
  EXPECT_EQ(out, "unchanged");
  EXPECT_FALSE(tvl::find_file_in_folder(dir.path(), "README.txt", out));
  EXPECT_EQ(out, dir / "README.txt");
  touch_file(dir / "README.txt");
  EXPECT_TRUE(tvl::find_file_in_folder(dir.path(), "README.txt", out));
}
