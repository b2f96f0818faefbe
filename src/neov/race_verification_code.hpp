// The short verification code shown beside the remembered player's score entries: a SHA-1 digest
// of a 36-byte record of the player's phone and the entry's descriptor and value, cut to 32 bits
// and written in base 41. Main thread only (one shared text buffer).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tvl::neov {

struct PlayerProfile;

inline constexpr std::size_t verification_record_size = 36;
using VerificationRecord = std::array<std::uint8_t, verification_record_size>;
// The digits of a code, least significant first.
inline constexpr std::string_view verification_alphabet = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ#$%&+=?";

VerificationRecord verification_record(const PlayerProfile& profile, std::uint32_t descriptor,
                                       std::int32_t value);
std::array<std::uint8_t, 64> pad_sha1_block(const VerificationRecord& record);
// SHA-1 of whole 64-byte blocks; the digest in standard byte order.
void sha1_blocks(const std::uint8_t* blocks, std::size_t byte_count, std::array<std::uint32_t, 80>& work,
                 std::array<std::uint8_t, 20>& digest);
std::uint32_t record_digest_word(const VerificationRecord& record);
// Empty for a zero word; the text is overwritten by the next call.
std::string_view race_verification_code(const PlayerProfile& profile, std::uint32_t descriptor,
                                        std::int32_t value);
std::string_view verification_code_text(std::uint32_t word);

} // namespace tvl::neov
