// Hunk codecs that chdman 0.251 cannot write for hard disks, and codec failures.
#include <gtest/gtest.h>

#include <zstd.h>

#include "disk_image_fixtures.hpp"
#include "setup/chd_codec.hpp"

namespace {

TEST(ChdCodec, ZstdHunkDecodesAndTruncatedDataFails) {
  // With seed 2 and stretches of 1000 bytes, the 4096 bytes run through all five content kinds,
  // the last one filling just 96 bytes.
  const auto hunk = tvl::test::varied_drive_bytes(4096, 2, 1000);
  // The buffer starts at the worst-case compressed size so that compression cannot run out of
  // room, then shrinks to the length actually written.
  std::vector<std::uint8_t> packed(ZSTD_compressBound(hunk.size()));
  packed.resize(ZSTD_compress(packed.data(), packed.size(), hunk.data(), hunk.size(), 19));
  std::vector<std::uint8_t> out(hunk.size());
  ASSERT_EQ(tvl::chd_decompress(tvl::chd_codec_zstd, packed, out), tvl::ChdError::none);
  EXPECT_EQ(out, hunk);
  const std::span<const std::uint8_t> cut(packed.data(), packed.size() / 2);
  EXPECT_EQ(tvl::chd_decompress(tvl::chd_codec_zstd, cut, out), tvl::ChdError::decompression_error);
}

TEST(ChdCodec, GarbageNeverOverrunsTheHunk) {
  std::vector<std::uint8_t> garbage = tvl::test::varied_drive_bytes(700, 0, 700);
  for (const std::uint32_t codec : {tvl::chd_codec_zlib, tvl::chd_codec_lzma, tvl::chd_codec_huff,
                                    tvl::chd_codec_flac, tvl::chd_codec_zstd}) {
    // The 16 extra bytes act as a guard zone: the decoder is given a span of 4096, so any change
    // to the 0xEE tail is an overrun.
    std::vector<std::uint8_t> out(4096 + 16, 0xEE);
    // The result may be an error or garbage bytes; it must stay inside the hunk.
    (void)tvl::chd_decompress(codec, garbage, std::span<std::uint8_t>(out.data(), 4096));
    EXPECT_TRUE(std::all_of(out.end() - 16, out.end(), [](std::uint8_t b) { return b == 0xEE; }));
    // Empty input cannot fill a hunk, so here an error is required from each codec.
    EXPECT_NE(tvl::chd_decompress(codec, {}, std::span<std::uint8_t>(out.data(), 4096)), tvl::ChdError::none);
  }
  EXPECT_EQ(tvl::chd_decompress(tvl::chd_fourcc('a', 'v', 'h', 'u'), garbage, garbage),
            tvl::ChdError::unsupported_format);
}

} // namespace
