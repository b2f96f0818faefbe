// The area codes of the phone prompt and the race verification code.
#include "neov/area_codes.hpp"
#include "neov/race_verification_code.hpp"

#include "neov/player_profile.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace tvl::neov {
namespace {

TEST(AreaCodes, LookupsByCodeAndByPhoneText) {
  EXPECT_TRUE(std::is_sorted(area_codes.begin(), area_codes.end(),
                             [](const AreaCode& a, const AreaCode& b) { return a.code < b.code; }));
  EXPECT_EQ(area_codes.front().code, 201);
  EXPECT_EQ(area_codes.back().code, 999);
  for (const AreaCode& entry : area_codes) {
    EXPECT_LE(entry.place.size(), 135u);
    EXPECT_FALSE(entry.place.empty());
  }
  struct Case {
    std::uint16_t code;
    std::string_view region;
    std::string_view place;
  };
  const Case cases[] = {{201, "NJ", "Bayonne - Jersey City - Union City"},
                        {212, "NY", "New York City"},
                        {415, "CA", "San Francisco"},
                        {416, "ON", "Toronto"},
                        {417, "MO", "Springfield - Joplin"},
                        {418, "QC", "Quebec City"},
                        {420, "", ""},
                        {525, "MX", "Mexico City"},
                        {800, "--", "Toll Free"},
                        {980, "NC", "Charlot"},
                        {555, "??", "Been watching too many movies, have we?"},
                        {999, "??", "You know.. I'm probably going to get in trouble for this!"},
                        {0, "", ""}};
  for (const Case& c : cases) {
    const AreaCodeMatch m = find_area_code(c.code);
    EXPECT_EQ(m.region, c.region) << c.code;
    EXPECT_EQ(m.place, c.place) << c.code;
    // Again from the cache.
    EXPECT_EQ(find_area_code(c.code).place, c.place) << c.code;
  }
  EXPECT_EQ(area_code_from_phone("4155550100", 10).place, "San Francisco");
  EXPECT_EQ(area_code_from_phone("41", 2).place, "") << "41 is no code";
  EXPECT_EQ(area_code_from_phone("1415555", 7).place, "") << "a leading 1 gives 141";
  EXPECT_EQ(area_code_from_phone("1", 1).place, "");
  EXPECT_EQ(area_code_from_phone("x", 1).place, "");
}

PlayerProfile profile_with_phone(const char* phone) {
  PlayerProfile p{};
  std::strncpy(p.phone.data(), phone, 10);
  return p;
}

TEST(RaceVerificationCode, Sha1OfThePaddedRecord) {
  // The standard test vector of a 3-byte message, through the same block hashing.
  std::array<std::uint8_t, 64> block{};
  block[0] = 'a';
  block[1] = 'b';
  block[2] = 'c';
  block[3] = 0x80;
  block[63] = 24;
  std::array<std::uint32_t, 80> work{};
  std::array<std::uint8_t, 20> digest{};
  sha1_blocks(block.data(), block.size(), work, digest);
  const std::array<std::uint8_t, 20> expected = {0xA9, 0x99, 0x3E, 0x36, 0x47, 0x06, 0x81, 0x6A, 0xBA, 0x3E,
                                                 0x25, 0x71, 0x78, 0x50, 0xC2, 0x6C, 0x9C, 0xD0, 0xD8, 0x9D};
  EXPECT_EQ(digest, expected);

  const PlayerProfile p = profile_with_phone("5550100000");
  const VerificationRecord r = verification_record(p, 0x00030020u, 61234);
  const std::array<std::uint8_t, 64> padded = pad_sha1_block(r);
  EXPECT_EQ(padded[36], 0x80);
  EXPECT_EQ(padded[62], 0x01);
  EXPECT_EQ(padded[63], 0x20) << "288 bits";
  EXPECT_EQ(r[11], 3) << "track 2 + 1";
  EXPECT_EQ(r[12], 3) << "laps";
  EXPECT_EQ(r[13], 1);
  float stored = 0.0f;
  std::memcpy(&stored, r.data() + 28, 4);
  EXPECT_EQ(stored, 61234.0f);
}

TEST(RaceVerificationCode, EachKindHashesToTheWordOfAnIndependentSha1) {
  // The expected words are the first four bytes (little-endian) of the SHA-1 of each 36-byte
  // record, laid out by hand and hashed by another SHA-1 implementation.
  struct Case {
    std::uint32_t descriptor;
    std::int32_t value;
    std::uint32_t word;
    std::string_view code;
  };
  const Case cases[] = {
      // Kind 0: track 2 (+1), 3 laps, flag bit clear, the time as a float.
      {0x00030020u, 61234, 0x481F6B53u, "#VQ8JA"},
      // Kind 1: track 1 (+1), flag bit set, the value at offset 24.
      {0x40008010u, 7, 0xA1E2B611u, "$UB6JP"},
      // Kind 2: nothing of the descriptor, the value at offset 32.
      {0x80000020u, 12, 0x6109F504u, "TH$52E"},
      // Kind 3: track 5 (+1), flag bit clear, a negative value at offset 16.
      {0xC0000050u, -5, 0xBB21AC22u, "AXZ14T"},
  };
  const PlayerProfile p = profile_with_phone("5550100000");
  for (const Case& c : cases) {
    EXPECT_EQ(record_digest_word(verification_record(p, c.descriptor, c.value)), c.word)
        << std::hex << c.descriptor;
    EXPECT_EQ(race_verification_code(p, c.descriptor, c.value), c.code) << std::hex << c.descriptor;
  }
}

TEST(RaceVerificationCode, CodesFollowThePhoneDescriptorAndValue) {
  const PlayerProfile a = profile_with_phone("5550100000");
  const PlayerProfile b = profile_with_phone("5550100001");
  const std::string first(race_verification_code(a, 0x00030020u, 61234));
  EXPECT_FALSE(first.empty());
  EXPECT_LE(first.size(), 6u);
  EXPECT_EQ(race_verification_code(a, 0x00030020u, 61234), first);
  EXPECT_NE(race_verification_code(b, 0x00030020u, 61234), first);
  EXPECT_NE(race_verification_code(a, 0x00030020u, 61235), first);
  // Kind 2 entries ignore the track and flag bits.
  const std::string items(race_verification_code(a, 0x80000020u, 12));
  EXPECT_EQ(race_verification_code(a, 0x800080F0u, 12), items);
  // The code is the digest word in base 41, least significant digit first.
  const std::uint32_t word = record_digest_word(verification_record(a, 0x00030020u, 61234));
  std::uint32_t decoded = 0;
  for (auto it = first.rbegin(); it != first.rend(); ++it)
    decoded = decoded * 41 + static_cast<std::uint32_t>(verification_alphabet.find(*it));
  EXPECT_EQ(decoded, word);
  EXPECT_EQ(verification_code_text(0), "");
  EXPECT_EQ(verification_code_text(0xFFFFFFFFu).size(), 6u);
  // One buffer: the earlier view now shows the later code.
  const std::string_view view = race_verification_code(a, 0x00030020u, 61234);
  (void)race_verification_code(b, 0x00030020u, 61234);
  EXPECT_NE(std::string(view), first);
}

} // namespace
} // namespace tvl::neov
