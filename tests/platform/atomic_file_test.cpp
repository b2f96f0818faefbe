// Whole-file replacement: the temporary files it writes beside the target.
#include "platform/atomic_file.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace tvl::platform {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(AtomicFile, TwoWritersOfOneTargetNeverShareATemporaryFile) {
  test::TempDir dir;
  const fs::path target = dir / "audio.u62";
  // A second program replaces the same file while the first is still writing its copy.
  replace_file_with(target, [&](const fs::path& outer) {
    write_text(outer, "first");
    replace_file_with(target, [&](const fs::path& inner) {
      EXPECT_NE(inner, outer);
      write_text(inner, "second");
    });
    EXPECT_EQ(read_text(outer), "first");
  });
  EXPECT_EQ(read_text(target), "first");
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename(), "audio.u62") << "left behind: " << entry.path();

  // A failed fill removes its own file only.
  EXPECT_THROW(replace_file_with(target, [](const fs::path&) { throw std::runtime_error("disk full"); }),
               std::runtime_error);
  EXPECT_EQ(read_text(target), "first");
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename(), "audio.u62") << "left behind: " << entry.path();
}

} // namespace
} // namespace tvl::platform
