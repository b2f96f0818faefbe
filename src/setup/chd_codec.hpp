// Hunk decompression for the codecs CHD hard-disk images use.
#pragma once

#include <cstdint>
#include <span>

#include "setup/chd_file.hpp"

namespace tvl {

constexpr std::uint32_t chd_fourcc(char a, char b, char c, char d) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(d));
}

constexpr std::uint32_t chd_codec_zlib = chd_fourcc('z', 'l', 'i', 'b');
constexpr std::uint32_t chd_codec_lzma = chd_fourcc('l', 'z', 'm', 'a');
constexpr std::uint32_t chd_codec_huff = chd_fourcc('h', 'u', 'f', 'f');
constexpr std::uint32_t chd_codec_flac = chd_fourcc('f', 'l', 'a', 'c');
constexpr std::uint32_t chd_codec_zstd = chd_fourcc('z', 's', 't', 'd');

bool chd_codec_supported(std::uint32_t codec);

// Decodes one compressed hunk so that it fills `destination` exactly. Safe to call from
// several threads at once.
ChdError chd_decompress(std::uint32_t codec, std::span<const std::uint8_t> source,
                        std::span<std::uint8_t> destination);

} // namespace tvl
