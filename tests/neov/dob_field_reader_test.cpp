// The dobs.rom field reader and token rules: field kinds, reads past the end, the pool of three,
// and how texts split into keywords and numbers.
#include "neov/dob_field_reader.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace tvl::neov {
namespace {

// The fields are read back to back from one position that moves on after each: 2 + 2 + 4 + 8 bytes
// bring it to offset 16. Kind 13 then takes no bytes and writes nothing, so the blob starts at
// offset 16 with value 0x11.
TEST(DobFieldReader, ReadsEveryFieldKindAndStopsAtKindZero) {
  std::vector<std::uint8_t> bytes(64);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i + 1);
  DobFieldReaderLease reader(DobFieldReader::acquire(bytes.data(), 32));
  ASSERT_TRUE(reader);
  std::uint8_t b[2] = {};
  std::uint16_t h = 0;
  std::uint32_t w = 0;
  std::uint64_t q = 0;
  char blob[3] = {};
  const std::uint8_t* pointer = nullptr;
  std::uint8_t untouched = 0xEE;
  const DobFieldSpec specs[] = {dob_field(dob_field_byte, b, 0, 2),
                                dob_field(6, &h),
                                dob_field(8, &w),
                                dob_field(10, &q),
                                dob_field(13, &untouched),
                                dob_field(dob_field_blob, blob, 3),
                                dob_field(dob_field_pointer, &pointer),
                                dob_field(0, &untouched),
                                dob_field(1, &untouched)};
  reader->read_fields(std::begin(specs), std::end(specs));
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[1], 2);
  // Multi-byte fields are little-endian: the bytes 3 and 4 become 0x0403.
  EXPECT_EQ(h, 0x0403);
  EXPECT_EQ(w, 0x08070605u);
  EXPECT_EQ(q, 0x100F0E0D0C0B0A09ull);
  EXPECT_EQ(std::string(blob, 3), std::string("\x11\x12\x13"));
  // A pointer field yields an address inside the caller's buffer instead of a copy, so that buffer
  // has to outlive its use.
  EXPECT_EQ(pointer, bytes.data() + 19);
  // Kind 13 leaves its target alone, and kind 0 ends the list before the kind 1 entry behind it
  // could write.
  EXPECT_EQ(untouched, 0xEE);
  // The pointer field itself takes 8 bytes: 19 + 8 = 27 of the 32 given to the reader.
  EXPECT_EQ(reader->remaining(), 32u - 27u);
  EXPECT_FALSE(reader->at_end());
}

TEST(DobFieldReader, AFieldPastTheEndThrowsAndCopiesNothing) {
  const std::uint8_t bytes[5] = {1, 2, 3, 4, 5};
  DobFieldReaderLease reader(DobFieldReader::acquire(bytes, sizeof bytes));
  std::uint32_t first = 0, second = 0xAAAAAAAA;
  const DobFieldSpec specs[] = {dob_field(7, &first), dob_field(7, &second)};
  // The first field takes four of the five bytes; the second needs four more with one left. Fields
  // before the failing one keep their values.
  EXPECT_THROW(reader->read_fields(std::begin(specs), std::end(specs)), std::runtime_error);
  EXPECT_EQ(first, 0x04030201u);
  EXPECT_EQ(second, 0xAAAAAAAAu);
  EXPECT_EQ(reader->remaining(), 1u);
  std::uint8_t last = 0;
  const DobFieldSpec one = dob_field(dob_field_byte, &last);
  // The failed read did not move the position, so the last byte can still be read.
  reader->read_fields(&one, &one + 1);
  EXPECT_TRUE(reader->at_end());
  // A huge blob size must not wrap around the bounds check.
  const DobFieldSpec huge = dob_field(dob_field_blob, &last, 0xFFFFFFFF, 255);
  EXPECT_THROW(reader->read_fields(&huge, &huge + 1), std::runtime_error);
}

TEST(DobFieldReader, PoolOfThreeIsGivenBackByTheLease) {
  const std::uint8_t byte = 0;
  ASSERT_EQ(DobFieldReader::in_use_count(), 0);
  {
    DobFieldReaderLease a(DobFieldReader::acquire(&byte, 1));
    DobFieldReaderLease b(DobFieldReader::acquire(&byte, 1));
    DobFieldReaderLease c(DobFieldReader::acquire(&byte, 1));
    EXPECT_TRUE(a && b && c);
    // With three leases held the pool has no reader left, and acquire answers null instead of
    // throwing.
    EXPECT_EQ(DobFieldReader::acquire(&byte, 1), nullptr);
    EXPECT_FALSE(DobFieldReader::acquire(&byte, 0));
  }
  EXPECT_EQ(DobFieldReader::in_use_count(), 0);
  // A reader over zero bytes does not count as being at its end, though nothing remains to be
  // read.
  DobFieldReaderLease empty(DobFieldReader::acquire(&byte, 0));
  EXPECT_FALSE(empty->at_end());
}

// An empty token marks the end of the text, so the loop relies on runs of delimiters giving no
// empty tokens in between.
std::vector<std::string> tokens(std::string_view text) {
  DobTokenReader reader(text);
  std::vector<std::string> out;
  for (std::string_view t = reader.next(); !t.empty(); t = reader.next()) out.emplace_back(t);
  return out;
}

TEST(DobTokenReader, SplitsAtEveryDelimiter) {
  EXPECT_EQ(tokens("spinx=90 1"), tokens("spinx 90 1"));
  EXPECT_EQ(tokens("a:b=c#d e\tf\rg\nh"), (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h"}));
  EXPECT_TRUE(tokens(" \t\r\n:=#").empty());
}

TEST(DobTokenReader, NumbersAreOptionalFromTheRight) {
  // number() takes the next token only if it starts like a number, which lets a keyword have fewer
  // numbers than it allows.
  DobTokenReader reader("spinz -90 hide .5 +2 - 1e999");
  EXPECT_EQ(reader.next(), "spinz");
  double v = 0.0;
  ASSERT_TRUE(reader.number(v));
  EXPECT_EQ(v, -90.0);
  EXPECT_FALSE(reader.number(v)); // "hide" is left for the keyword loop
  EXPECT_EQ(reader.next(), "hide");
  ASSERT_TRUE(reader.number(v));
  EXPECT_EQ(v, 0.5);
  ASSERT_TRUE(reader.number(v));
  EXPECT_EQ(v, 2.0);
  ASSERT_TRUE(reader.number(v)); // "-" starts like a number and reads as 0
  EXPECT_EQ(v, 0.0);
  ASSERT_TRUE(reader.any_number(v)); // out of range reads as 0, never infinity
  EXPECT_EQ(v, 0.0);
  EXPECT_TRUE(reader.at_end());
  EXPECT_FALSE(reader.number(v));
  EXPECT_FALSE(reader.any_number(v));

  DobTokenReader words("flipbook fast");
  words.next();
  ASSERT_TRUE(words.any_number(v)); // always taken, a word reads as 0
  EXPECT_EQ(v, 0.0);
  // Just the first character decides, so "-x" passes as a number although no digit follows.
  EXPECT_TRUE(is_number_start("9"));
  EXPECT_TRUE(is_number_start("-x"));
  EXPECT_FALSE(is_number_start("x9"));
  EXPECT_FALSE(is_number_start(""));
}

} // namespace
} // namespace tvl::neov
