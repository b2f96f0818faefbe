// CHD images made by chdman read back byte-identical through ChdImage.
#include <gtest/gtest.h>

#include "disk_image_fixtures.hpp"
#include "setup/chd_file_error.hpp"
#include "setup/chd_image.hpp"
#include "support/temp_dir.hpp"

namespace {

TEST(ChdImage, EveryChdmanCodecReadsBackTheRawImage) {
    tvl::test::TempDir dir;
    const auto raw = tvl::test::varied_drive_bytes(1 << 20, 3);
    tvl::test::write_file(dir / "raw.img", raw);
    for (const std::string codec : {"", "-c none", "-c zlib", "-c lzma", "-c huff", "-c flac"}) {
        SCOPED_TRACE(codec);
        tvl::test::chdman_createhd(dir / "raw.img", dir / "x.chd", codec);
        auto image = tvl::open_chd_image(dir / "x.chd", nullptr);
        ASSERT_EQ(image->size(), raw.size());
        std::vector<std::uint8_t> out(image->size());
        ASSERT_TRUE(image->read(out, 0, out.size()));
        EXPECT_TRUE(out == raw);
    }
}

} // namespace
