// Keeping a damaged file beside itself: the whole file, owner-only, streamed, and once for the same
// bytes.
#include "core/bad_file_copy.hpp"

#include "platform/atomic_file.hpp"
#include "support/allocation_watch.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace tvl {
namespace {

namespace fs = std::filesystem;
using Outcome = BadFileCopy::Outcome;

void write_at(const fs::path& path, std::uint64_t offset, const std::string& bytes) {
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(offset));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(BadFileCopy, ADamagedFileIsKeptWholePrivatelyAndOnce) {
  test::TempDir dir("bad-copy");
  const fs::path file = dir / "scores.rwm";
  const fs::path first = dir / "scores.rwm.bad";
  EXPECT_EQ(keep_bad_file_copy(file, first).outcome, Outcome::nothing_to_keep);

  // Large and mostly empty, as a damaged file can be: copied whole without holding it.
  std::ofstream(file, std::ios::binary) << "head";
  fs::resize_file(file, std::uint64_t{64} << 20);
  write_at(file, (std::uint64_t{64} << 20) - 4, "tail");
  std::optional<test::AllocationWatch> watch;
  if (test::AllocationWatch::available()) watch.emplace();
  const BadFileCopy kept = keep_bad_file_copy(file, first);
  if (watch) EXPECT_LT(watch->largest(), std::size_t{1} << 20);
  EXPECT_EQ(kept.outcome, Outcome::copied);
  EXPECT_EQ(kept.copy, first);
  EXPECT_EQ(fs::file_size(first), std::uint64_t{64} << 20);
  EXPECT_EQ(same_bad_copy(file, first), first);
  EXPECT_EQ(fs::status(first).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // The same bytes again stand in their copy; other bytes get the next name, and a copy that
  // matches any name is found.
  const BadFileCopy again = keep_bad_file_copy(file, first);
  EXPECT_EQ(again.outcome, Outcome::already_kept);
  EXPECT_EQ(again.copy, first);
  write_at(file, 1 << 20, "x");
  EXPECT_EQ(keep_bad_file_copy(file, first).copy, dir / "scores.rwm.1.bad");
  EXPECT_EQ(keep_bad_file_copy(file, first).outcome, Outcome::already_kept);
  EXPECT_EQ(keep_bad_file_copy(file, first).copy, dir / "scores.rwm.1.bad");
  EXPECT_FALSE(fs::exists(dir / "scores.rwm.2.bad"));
}

// The repair written over a damaged file right after its copy is kept must never reach the disk
// ahead of that copy: after a power loss the copy would stand empty or missing beside it.
TEST(BadFileCopy, TheCopyAndItsNameAreOnTheDiskBeforeTheFileIsWrittenOver) {
  test::TempDir dir("bad-copy-sync");
  const fs::path file = dir / "teams.rwm";
  const fs::path first = dir / "teams.rwm.bad";
  std::ofstream(file, std::ios::binary) << "damaged";
  struct Flush {
    fs::path path;
    bool copy_named; // the copy stood under its name
  };
  std::vector<Flush> flushes;
  platform::disk_flush_watch = [&](const fs::path& path) { flushes.push_back({path, fs::exists(first)}); };
  const BadFileCopy kept = keep_bad_file_copy(file, first);
  platform::write_file_atomically(file, "repaired", 0600);
  platform::disk_flush_watch = nullptr;
  ASSERT_EQ(kept.outcome, Outcome::copied);
  ASSERT_EQ(flushes.size(), 3u);
  EXPECT_EQ(flushes[0].path, first);
  EXPECT_FALSE(flushes[0].copy_named) << "the copy's content is flushed before it takes its name";
  EXPECT_EQ(flushes[1].path, dir.path());
  EXPECT_TRUE(flushes[1].copy_named);
  EXPECT_EQ(flushes[2].path, file);
}

} // namespace
} // namespace tvl
