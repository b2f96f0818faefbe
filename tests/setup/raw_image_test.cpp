// Raw drive dumps read through RawImage.
#include <gtest/gtest.h>

#include "disk_image_fixtures.hpp"
#include "setup/raw_image.hpp"
#include "support/temp_dir.hpp"

#include <algorithm>
#include <ios>

namespace {

TEST(RawImage, RangesMatchTheFile) {
  tvl::test::TempDir dir("raw");
  const auto raw = tvl::test::varied_drive_bytes(64 * 4096 + 300, 5);
  tvl::test::write_file(dir / "drive.img", raw);
  auto image = tvl::open_raw_image(dir / "drive.img");
  ASSERT_EQ(image->size(), raw.size());
  const std::uint64_t size = raw.size();
  for (const auto& [offset, length] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
           {0, 0}, {0, 1}, {4095, 2}, {1000, 50000}, {size - 512, 512}, {size, 0}, {0, size}}) {
    std::vector<std::uint8_t> out(length);
    ASSERT_TRUE(image->read(out, offset, length));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset)));
  }
  for (const auto& [offset, length] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
           {size - 1, 2}, {size + 1, 0}, {~std::uint64_t{0}, 2}}) {
    std::vector<std::uint8_t> out(4, 0x77);
    EXPECT_FALSE(image->read(out, offset, length));
    EXPECT_EQ(out, std::vector<std::uint8_t>(4, 0x77));
  }
}

TEST(RawImage, MissingAndUnreadableFilesRaise) {
  tvl::test::TempDir dir("raw");
  EXPECT_THROW(tvl::open_raw_image(dir / "absent.img"), std::filesystem::filesystem_error);
  // A folder has no file size to speak of and cannot be streamed.
  std::filesystem::create_directory(dir / "folder");
  EXPECT_ANY_THROW(tvl::open_raw_image(dir / "folder"));
}

// A dump that ends early under a read, as a failing or removed disk leaves it: that read raises,
// and the ranges still there read as before.
TEST(RawImage, AFailedReadRaisesAndLaterReadsStillRead) {
  tvl::test::TempDir dir("raw");
  const auto raw = tvl::test::varied_drive_bytes(8 * 4096, 6);
  tvl::test::write_file(dir / "drive.img", raw);
  auto image = tvl::open_raw_image(dir / "drive.img");
  std::filesystem::resize_file(dir / "drive.img", 4 * 4096);
  std::vector<std::uint8_t> out(4096);
  EXPECT_THROW(image->read(out, 6 * 4096, out.size()), std::ios_base::failure);
  ASSERT_TRUE(image->read(out, 4096, out.size()));
  EXPECT_TRUE(std::equal(out.begin(), out.end(), raw.begin() + 4096));
}

TEST(RawImage, EmptyFileHasSizeZero) {
  tvl::test::TempDir dir("raw");
  tvl::test::write_file(dir / "empty.img", {});
  auto image = tvl::open_raw_image(dir / "empty.img");
  EXPECT_EQ(image->size(), 0u);
  std::vector<std::uint8_t> out(1);
  EXPECT_TRUE(image->read(out, 0, 0));
  EXPECT_FALSE(image->read(out, 0, 1));
}

} // namespace
