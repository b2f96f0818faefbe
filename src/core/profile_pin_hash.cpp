// Salted, iterated SHA-1 of remembered player PINs.
#include "core/profile_pin_hash.hpp"

#include <array>
#include <cstdint>
#include <random>

#include <boost/uuid/detail/sha1.hpp>
#include <fmt/format.h>

namespace tvl {
namespace {

// Turns a PIN's digits into storable text and checks digits against that text. The text is the
// prefix, 32 hex characters of salt, a "$" and 40 hex characters of digest. Making one draws a new
// salt and runs stretch; matching reads the salt back out of the text, runs stretch again and
// compares the digests as text. Both sides hash the salt as hex characters, not as raw bytes, and
// must go on doing so alike.
constexpr std::string_view prefix = "pin1$";
constexpr std::size_t salt_bytes = 16;
constexpr std::size_t digest_bytes = 20;
// Enough to keep the digits out of plain sight and to slow guessing a little; few enough that
// the profile loader, which tries every one of up to 1024 profiles against the stored form when
// the remembered player is gone, stays well under a second.
constexpr int rounds = 256;

using Digest = std::array<std::uint8_t, digest_bytes>;

// Hashes a followed by b as one message; b may be null when its size is 0. Words are stored high
// byte first whatever the host's byte order: 0x01020304 becomes 01 02 03 04.
Digest sha1(const std::uint8_t* a, std::size_t a_size, const std::uint8_t* b, std::size_t b_size) {
  boost::uuids::detail::sha1 h;
  h.process_bytes(a, a_size);
  if (b_size != 0) h.process_bytes(b, b_size);
  boost::uuids::detail::sha1::digest_type words;
  h.get_digest(words);
  Digest out{};
  for (std::size_t i = 0; i < 5; ++i) {
    out[i * 4 + 0] = static_cast<std::uint8_t>(words[i] >> 24);
    out[i * 4 + 1] = static_cast<std::uint8_t>(words[i] >> 16);
    out[i * 4 + 2] = static_cast<std::uint8_t>(words[i] >> 8);
    out[i * 4 + 3] = static_cast<std::uint8_t>(words[i]);
  }
  return out;
}

// Every round mixes salt and digits in again after the previous digest. A change to the round
// count or to this order makes hashes already stored stop matching.
Digest stretch(const std::string& salt, std::string_view digits) {
  std::string first = salt;
  first.append(digits);
  Digest d = sha1(reinterpret_cast<const std::uint8_t*>(first.data()), first.size(), nullptr, 0);
  // Starts at 1 because the hash above is the first round, so 255 follow.
  for (int i = 1; i < rounds; ++i) {
    d = sha1(d.data(), d.size(), reinterpret_cast<const std::uint8_t*>(first.data()), first.size());
  }
  return d;
}

// Two lower-case characters per byte, zero-padded (10 gives "0a"), as the length check and is_hex
// expect.
std::string to_hex(const std::uint8_t* data, std::size_t size) {
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) out += fmt::format("{:02x}", data[i]);
  return out;
}

bool is_hex(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

} // namespace

bool is_profile_pin_hash(std::string_view text) {
  // 5 + 32 + 1 + 40 = 78 characters. With the exact length known, the slices and the index below
  // stay in range.
  if (text.size() != prefix.size() + salt_bytes * 2 + 1 + digest_bytes * 2) return false;
  if (text.substr(0, prefix.size()) != prefix) return false;
  std::string_view rest = text.substr(prefix.size());
  return is_hex(rest.substr(0, salt_bytes * 2)) && rest[salt_bytes * 2] == '$' &&
         is_hex(rest.substr(salt_bytes * 2 + 1));
}

std::string make_profile_pin_hash(std::string_view digits) {
  std::random_device random;
  std::array<std::uint8_t, salt_bytes> salt{};
  for (auto& b : salt) b = static_cast<std::uint8_t>(random());
  std::string salt_hex = to_hex(salt.data(), salt.size());
  Digest d = stretch(salt_hex, digits);
  return std::string(prefix) + salt_hex + "$" + to_hex(d.data(), d.size());
}

bool profile_pin_matches(std::string_view stored, std::string_view digits) {
  if (!is_profile_pin_hash(stored)) return false;
  std::string salt_hex(stored.substr(prefix.size(), salt_bytes * 2));
  Digest d = stretch(salt_hex, digits);
  return stored.substr(prefix.size() + salt_bytes * 2 + 1) == to_hex(d.data(), d.size());
}

} // namespace tvl
