// Arcade texel formats (Glide numbering, packed NCC colour tables) and their conversion to RGBA8.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tvl {

// Glide texture format codes that the arcade data uses; every other code is unsupported.
enum class TextureFormat : std::uint8_t {
  yiq_422 = 1,
  alpha_8 = 2,
  intensity_8 = 3,
  alpha_intensity_44 = 4,
  ayiq_8422 = 9,
  rgb_565 = 10,
  argb_1555 = 11,
  argb_4444 = 12,
  alpha_intensity_88 = 13,
};

// Byte order of 16-bit texels in the file.
enum class TexelByteOrder : std::uint8_t { little, big };

// Twelve little-endian words as stored in a texture record.
using PackedNccTable = std::array<std::uint8_t, 48>;

struct NccColour {
  std::int16_t red = 0;
  std::int16_t green = 0;
  std::int16_t blue = 0;
};

struct NccTable {
  std::uint8_t y[16] = {};
  NccColour i[4] = {};
  NccColour q[4] = {};
};

NccTable unpack_ncc_table(const PackedNccTable& packed);

// File bytes per texel: one for codes below 8, two for the rest.
constexpr unsigned texture_bytes_per_texel(std::uint8_t format) { return format < 8 ? 1u : 2u; }

// The 16-bit formats whose byte order follows the data's mode (mode 1 big-endian).
constexpr TexelByteOrder mode_byte_order(std::uint8_t mode) {
  return mode == 1 ? TexelByteOrder::big : TexelByteOrder::little;
}

// Each decoder returns 4 x count bytes (R, G, B, A per texel); texels it skips stay 0, 0, 0, 0.
// The input must hold count texels of the format's width.
std::vector<std::uint8_t> decode_yiq_422(std::span<const std::uint8_t> bytes, std::size_t count,
                                         const NccTable& ncc);
std::vector<std::uint8_t> decode_yiq_422_keyed(std::span<const std::uint8_t> bytes, std::size_t count,
                                               const NccTable& ncc, std::int32_t chroma_key);
// Mode 1 data marks "no key" with -1, mode 2 data with 0.
std::vector<std::uint8_t> decode_yiq_422_mode1(std::span<const std::uint8_t> bytes, std::size_t count,
                                               const NccTable& ncc, std::int32_t chroma_key);
std::vector<std::uint8_t> decode_yiq_422_mode2(std::span<const std::uint8_t> bytes, std::size_t count,
                                               const NccTable& ncc, std::int32_t chroma_key);
std::vector<std::uint8_t> decode_alpha_8(std::span<const std::uint8_t> bytes, std::size_t count);
std::vector<std::uint8_t> decode_intensity_8(std::span<const std::uint8_t> bytes, std::size_t count);
std::vector<std::uint8_t> decode_alpha_intensity_44(std::span<const std::uint8_t> bytes, std::size_t count);
std::vector<std::uint8_t> decode_ayiq_8422(std::span<const std::uint8_t> bytes, std::size_t count,
                                           const NccTable& ncc, TexelByteOrder order);
std::vector<std::uint8_t> decode_rgb_565(std::span<const std::uint8_t> bytes, std::size_t count,
                                         TexelByteOrder order);
std::vector<std::uint8_t> decode_argb_1555(std::span<const std::uint8_t> bytes, std::size_t count,
                                           TexelByteOrder order);
std::vector<std::uint8_t> decode_argb_4444(std::span<const std::uint8_t> bytes, std::size_t count);
std::vector<std::uint8_t> decode_alpha_intensity_88(std::span<const std::uint8_t> bytes, std::size_t count);

// Converts the texels of one texture (all its levels back to back) to RGBA8.
// Throws std::runtime_error "Unsupported texture format: 0x{:02X}" for an unsupported code or no
// texels, and a std::runtime_error when bytes holds fewer than count texels.
std::vector<std::uint8_t> convert_texels(std::uint8_t format, std::uint8_t mode, const PackedNccTable& ncc,
                                         std::int32_t chroma_key, std::span<const std::uint8_t> bytes,
                                         std::size_t count);

} // namespace tvl
