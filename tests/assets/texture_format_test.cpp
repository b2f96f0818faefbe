// Texel conversion of every arcade format to RGBA8, against hand-computed texels.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/asset_rom_writer.hpp"
#include "assets/texture_format.hpp"

namespace tvl {
namespace {

using Rgba = std::array<int, 4>;

// Y[k] = 16k; I[1] = (10, -5, 3); I[2] = (-100, 0, 0) (bit 26 set); I[3] = (100, 0, -1);
// Q[2] = (-20, 7, 0); Q[3] = (100, 100, 100).
PackedNccTable test_ncc() {
  std::uint8_t y[16];
  for (int k = 0; k < 16; ++k) y[k] = std::uint8_t(16 * k);
  const test::NccEntry i[4] = {{0, 0, 0}, {10, -5, 3}, {-100, 0, 0}, {100, 0, -1}};
  const test::NccEntry q[4] = {{0, 0, 0}, {0, 0, 0}, {-20, 7, 0}, {100, 100, 100}};
  return test::pack_ncc_table(y, i, q);
}

// One texel with its expected RGBA.
struct TexelCase {
  const char* what;
  std::uint8_t format;
  std::uint8_t mode;
  // The transparent colour as 0x00RRGGBB: 0x00263233 is (38, 50, 51). A match clears all four
  // channels. "No key" is -1 in mode 1 but 0 in mode 2, where -1 matches white.
  std::int32_t key;
  std::vector<std::uint8_t> bytes;
  Rgba expected;
};

class TexelConversion : public ::testing::TestWithParam<TexelCase> {};

TEST_P(TexelConversion, DecodesHandComputedTexel) {
  const TexelCase& c = GetParam();
  const std::vector<std::uint8_t> out = convert_texels(c.format, c.mode, test_ncc(), c.key, c.bytes, 1);
  // Stops the test before the four elements are indexed if the size is wrong.
  ASSERT_EQ(out.size(), 4u);
  // The extra parentheses keep the macro from splitting the braces at their commas.
  EXPECT_EQ((Rgba{out[0], out[1], out[2], out[3]}), c.expected) << c.what;
}

// Sixteen-bit formats 9, 10 and 11 follow the mode's byte order, while 12 and 13 are little-endian
// in both. F8 00 is thus pure red in mode 1, but 0x00F8 in mode 2, with green 7 and blue 24.
// Four-bit channels are multiplied by 16, so 15 gives 240, not 255. In formats 4, 9 and 13 an
// alpha of 0 clears the colour as well; 1555 keeps it, as 0x7FFF shows.
INSTANTIATE_TEST_SUITE_P(
    EveryFormat, TexelConversion,
    ::testing::Values(
        // YIQ_422: t = 0x36 -> Y[3] 48 + I[1] + Q[2] = (38, 50, 51).
        TexelCase{"yiq mode 1 no key", 1, 1, -1, {0x36}, {38, 50, 51, 255}},
        TexelCase{"yiq below 0 clamps", 1, 1, -1, {0x08}, {0, 0, 0, 255}},
        TexelCase{"yiq above 255 clamps", 1, 1, -1, {0xFC}, {255, 240, 239, 255}},
        TexelCase{"yiq mode 1 key hits", 1, 1, 0x00263233, {0x36}, {0, 0, 0, 0}},
        TexelCase{"yiq mode 1 key misses", 1, 1, 0x00263234, {0x36}, {38, 50, 51, 255}},
        TexelCase{"yiq mode 1 key 0 makes black clear", 1, 1, 0, {0x08}, {0, 0, 0, 0}},
        TexelCase{"yiq mode 2 key 0 is no key", 1, 2, 0, {0x08}, {0, 0, 0, 255}},
        TexelCase{"yiq mode 2 key -1 makes white clear", 1, 2, -1, {0xFF}, {0, 0, 0, 0}},
        TexelCase{"yiq mode 1 key -1 keeps white", 1, 1, -1, {0xFF}, {255, 255, 255, 255}},
        TexelCase{"alpha 8", 2, 1, 0, {0x7F}, {0, 0, 0, 127}},
        TexelCase{"intensity 8", 3, 1, 0, {0x7F}, {127, 127, 127, 255}},
        TexelCase{"ai44 alpha 0 skipped", 4, 1, 0, {0x0F}, {0, 0, 0, 0}},
        TexelCase{"ai44 0x1F", 4, 1, 0, {0x1F}, {240, 240, 240, 16}},
        TexelCase{"ai44 0xA5", 4, 2, 0, {0xA5}, {80, 80, 80, 160}},
        // AYIQ_8422: alpha 0x80 over the YIQ texel 0x36; mode 1 big-endian, mode 2 little.
        TexelCase{"ayiq mode 1", 9, 1, 0, {0x80, 0x36}, {38, 50, 51, 128}},
        TexelCase{"ayiq mode 2", 9, 2, 0, {0x36, 0x80}, {38, 50, 51, 128}},
        TexelCase{"ayiq alpha 0 skipped", 9, 2, 0, {0x36, 0x00}, {0, 0, 0, 0}},
        TexelCase{"565 black", 10, 2, 0, {0x00, 0x00}, {0, 1, 0, 255}},
        TexelCase{"565 white", 10, 2, 0, {0xFF, 0xFF}, {255, 255, 255, 255}},
        TexelCase{"565 red 1", 10, 1, 0, {0x08, 0x00}, {9, 1, 0, 255}},
        TexelCase{"565 F8 00 mode 1", 10, 1, 0, {0xF8, 0x00}, {255, 1, 0, 255}},
        TexelCase{"565 F8 00 mode 2", 10, 2, 0, {0xF8, 0x00}, {0, 29, 198, 255}},
        TexelCase{"1555 0x7FFF", 11, 2, 0, {0xFF, 0x7F}, {255, 255, 255, 0}},
        TexelCase{"1555 0x8000", 11, 2, 0, {0x00, 0x80}, {0, 0, 0, 255}},
        TexelCase{"1555 channels 9 mode 1", 11, 1, 0, {0xA5, 0x29}, {75, 75, 75, 255}},
        TexelCase{"4444 0xFFFF", 12, 1, 0, {0xFF, 0xFF}, {240, 240, 240, 240}},
        TexelCase{"4444 0x0000", 12, 2, 0, {0x00, 0x00}, {0, 0, 0, 0}},
        TexelCase{"4444 is little-endian in mode 1", 12, 1, 0, {0x34, 0x12}, {32, 48, 64, 16}},
        TexelCase{"ai88 0x00FF skipped", 13, 2, 0, {0xFF, 0x00}, {0, 0, 0, 0}},
        TexelCase{"ai88 0x01FF", 13, 2, 0, {0xFF, 0x01}, {255, 255, 255, 1}},
        TexelCase{"ai88 is little-endian in mode 1", 13, 1, 0, {0x40, 0x80}, {64, 64, 64, 128}}));

// Negative values are checked in the red, green and blue fields, since each has its own sign bit
// to extend.
TEST(TexelConversionTest, UnpacksNccWithSignExtension) {
  const NccTable t = unpack_ncc_table(test_ncc());
  EXPECT_EQ(t.y[15], 240);
  EXPECT_EQ(t.i[1].red, 10);
  EXPECT_EQ(t.i[1].green, -5);
  EXPECT_EQ(t.i[1].blue, 3);
  EXPECT_EQ(t.i[2].red, -100);
  EXPECT_EQ(t.i[3].blue, -1);
  EXPECT_EQ(t.q[2].red, -20);
  EXPECT_EQ(t.q[3].green, 100);
}

TEST(TexelConversionTest, ConvertsEveryTexelInOrder) {
  // Three 565 texels, little-endian: black, pure red, pure blue.
  const std::vector<std::uint8_t> in = {0x00, 0x00, 0x00, 0xF8, 0x1F, 0x00};
  // Format 10 takes no colours from the NCC table, so an empty one will do.
  const std::vector<std::uint8_t> out = convert_texels(10, 2, {}, 0, in, 3);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 1, 0, 255, 255, 1, 0, 255, 0, 1, 255, 255}));
}

TEST(TexelConversionTest, UnsupportedCodesAndEmptyTexturesGiveTheFormatError) {
  // Eight bytes are enough for two texels even at two bytes each, so short input cannot be the
  // cause of the error.
  const std::vector<std::uint8_t> bytes(8, 0x55);
  for (std::uint8_t code : {0, 5, 6, 7, 8, 14, 15, 255}) {
    try {
      convert_texels(code, 1, {}, 0, bytes, 2);
      ADD_FAILURE() << "code " << int(code) << " converted";
    } catch (const std::runtime_error& e) {
      char want[40];
      // The code is printed as two upper-case hex digits, so 14 reads 0x0E. The longest message
      // has 32 characters and fits the buffer.
      std::snprintf(want, sizeof want, "Unsupported texture format: 0x%02X", code);
      EXPECT_EQ(std::string(e.what()), want);
    }
  }
  try {
    // Format 3 is supported, but a texel count of zero is refused with the same message.
    convert_texels(3, 1, {}, 0, bytes, 0);
    ADD_FAILURE() << "no texels converted";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Unsupported texture format: 0x03");
  }
}

TEST(TexelConversionTest, RefusesInputShorterThanTheTexelCount) {
  const std::vector<std::uint8_t> bytes(5, 0);
  // Three two-byte texels need 6 bytes and only 5 are given; the next call is one byte short in
  // the same way. Five one-byte texels fit exactly and yield 5 * 4 = 20 bytes.
  EXPECT_THROW(convert_texels(10, 1, {}, 0, bytes, 3), std::runtime_error);
  EXPECT_THROW(convert_texels(3, 1, {}, 0, bytes, 6), std::runtime_error);
  EXPECT_EQ(convert_texels(3, 1, {}, 0, bytes, 5).size(), 20u);
}

} // namespace
} // namespace tvl
