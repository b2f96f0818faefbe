// The race verification code.
#include "neov/race_verification_code.hpp"

#include "neov/player_profile.hpp"

#include <bit>
#include <cstring>

namespace tvl::neov {

namespace {

// Turns a score entry into a short text code. race_verification_code chains the steps:
// verification_record lays the entry out in 36 bytes, record_digest_word pads and hashes them and
// keeps four digest bytes, and verification_code_text writes that word into this shared buffer. A
// 32-bit word needs at most six base 41 digits, so the text and its terminator fit easily.
// Changing any byte position or byte order along the way changes the codes.
std::array<char, 32> code_buffer{};

// Writes the lowest byte first whatever the host's byte order. The caller must keep offset + 4
// within the 36 bytes; the highest offset used is 32.
void put_u32(VerificationRecord& record, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) record[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

VerificationRecord verification_record(const PlayerProfile& profile, std::uint32_t descriptor,
                                       std::int32_t value) {
  // Starts zeroed, and since each kind fills only some of the fields, the rest must stay zero for
  // equal entries to give equal codes.
  VerificationRecord r{};
  std::memcpy(r.data(), profile.phone.data(), 11);
  const std::uint32_t kind = descriptor >> 30;
  const auto v = static_cast<std::uint32_t>(value);
  if (kind != 2) {
    // For descriptor 0x00038020 the kind is 0, byte 11 becomes 2 + 1 = 3, byte 12 gets 3 laps, and
    // byte 13 is 0 because bit 15 is set.
    r[11] = static_cast<std::uint8_t>(((descriptor >> 4) & 0xF) + 1);
    r[13] = (descriptor & 0x8000u) == 0 ? 1 : 0;
  }
  switch (kind) {
    case 0:
      r[12] = static_cast<std::uint8_t>((descriptor >> 16) & 0x1F);
      // Kind 0 stores the bit pattern of a float, so a value of 1 goes in as 0x3F800000; the other
      // kinds store the integer itself.
      put_u32(r, 28, std::bit_cast<std::uint32_t>(static_cast<float>(value)));
      break;
    case 1: put_u32(r, 24, v); break;
    case 2: put_u32(r, 32, v); break;
    default: put_u32(r, 16, v); break;
  }
  return r;
}

std::array<std::uint8_t, 64> pad_sha1_block(const VerificationRecord& record) {
  std::array<std::uint8_t, 64> block{};
  std::memcpy(block.data(), record.data(), record.size());
  block[36] = 0x80;
  // The length is 288 bits, or 0x120, stored highest byte first: byte 62 is 0x01 and byte 63 is
  // 0x20. Record, marker and length take 45 bytes, so one block is enough.
  const std::uint64_t bits = verification_record_size * 8;
  for (std::size_t i = 0; i < 8; ++i) block[63 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  return block;
}

void sha1_blocks(const std::uint8_t* blocks, std::size_t byte_count, std::array<std::uint32_t, 80>& w,
                 std::array<std::uint8_t, 20>& digest) {
  std::uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  // Only whole blocks are hashed and a shorter tail is ignored, so the caller has to pad first.
  for (std::size_t offset = 0; offset + 64 <= byte_count; offset += 64) {
    const std::uint8_t* p = blocks + offset;
    for (std::size_t t = 0; t < 16; ++t)
      w[t] = std::uint32_t{p[4 * t]} << 24 | std::uint32_t{p[4 * t + 1]} << 16 |
             std::uint32_t{p[4 * t + 2]} << 8 | p[4 * t + 3];
    for (std::size_t t = 16; t < 80; ++t) w[t] = std::rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (std::size_t t = 0; t < 80; ++t) {
      std::uint32_t f = 0, k = 0;
      if (t < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999u;
      } else if (t < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1u;
      } else if (t < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDCu;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6u;
      }
      const std::uint32_t temp = std::rotl(a, 5) + f + e + k + w[t];
      e = d;
      d = c;
      c = std::rotl(b, 30);
      b = a;
      a = temp;
    }
    // Adding to the running state instead of replacing it chains each block to those before it.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  }
  for (std::size_t i = 0; i < 5; ++i)
    for (std::size_t j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<std::uint8_t>(h[i] >> (24 - 8 * j));
}

std::uint32_t record_digest_word(const VerificationRecord& record) {
  const std::array<std::uint8_t, 64> block = pad_sha1_block(record);
  std::array<std::uint32_t, 80> work{};
  std::array<std::uint8_t, 20> digest{};
  sha1_blocks(block.data(), block.size(), work, digest);
  // The first digest byte becomes the lowest: bytes 12 34 56 78 (hex) give 0x78563412.
  return std::uint32_t{digest[0]} | std::uint32_t{digest[1]} << 8 | std::uint32_t{digest[2]} << 16 |
         std::uint32_t{digest[3]} << 24;
}

std::string_view verification_code_text(std::uint32_t word) {
  std::size_t n = 0;
  while (word != 0) {
    // A word of 83 gives 83 % 41 = 1, then 83 / 41 = 2, and so the text "12".
    code_buffer[n++] = verification_alphabet[word % 41];
    word /= 41;
  }
  code_buffer[n] = '\0';
  return {code_buffer.data(), n};
}

std::string_view race_verification_code(const PlayerProfile& profile, std::uint32_t descriptor,
                                        std::int32_t value) {
  return verification_code_text(record_digest_word(verification_record(profile, descriptor, value)));
}

} // namespace tvl::neov
