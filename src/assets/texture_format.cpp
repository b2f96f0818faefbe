// Texel decoders from the arcade formats to RGBA8.
#include "assets/texture_format.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

namespace tvl {
namespace {

// Turns arcade texels into RGBA8, four output bytes per texel. convert_texels picks a decoder by
// format code, while the mode sets the byte order of some 16-bit formats and the rule for the
// colour key. The public decoders check the input length first, because the loops behind them read
// without bounds checks. Formats with a colour table need it unpacked from its 48 bytes
// beforehand. Output buffers start zeroed, and several decoders rely on this by skipping
// transparent texels. Words are built byte by byte, so the host's byte order doesn't matter.
std::uint32_t load_word(const PackedNccTable& packed, int word) {
  const auto* p = packed.data() + word * 4;
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}

// Masks to nine bits first, so callers can pass a word with other fields still above the wanted
// one. Bit 8 is the sign: 0x0FF gives 255, 0x100 gives -256 and 0x1FF gives -1.
std::int16_t sign_extend_9(std::uint32_t v) {
  v &= 0x1FF;
  return std::int16_t((v & 0x100) ? int(v) - 0x200 : int(v));
}

std::uint8_t clamp_channel(int v) { return std::uint8_t(std::clamp(v, 0, 255)); }

// Divides the byte count instead of multiplying the texel count, so a huge count can't overflow
// and pass. Leftover bytes are ignored: 5 bytes at width 2 hold 2 texels.
void require_bytes(std::span<const std::uint8_t> bytes, std::size_t count, unsigned width) {
  if (std::uint64_t(bytes.size()) / width < std::uint64_t(count))
    throw std::runtime_error(
        fmt::format("Texel data too short: {} bytes for {} texels of {} bytes", bytes.size(), count, width));
}

// The order is a template argument, so the choice is made at compile time and not per texel. Bytes
// 0x12 0x34 load as 0x1234 in big order and 0x3412 in little.
template <TexelByteOrder Order>
std::uint16_t load_texel16(const std::uint8_t* p) {
  if constexpr (Order == TexelByteOrder::big)
    return std::uint16_t((p[0] << 8) | p[1]);
  else
    return std::uint16_t(p[0] | (p[1] << 8));
}

// The 5- and 6-bit expansions in single precision, rounded half away from zero, as the arcade
// conversion did; tabulated once so the decoders stay one table load per channel.
struct ExpandTables {
  // The two 5-bit tables are not interchangeable: 9 expands to 74 here (4766 / 64 = 74.47) but to
  // 75 in five_1555 (2310 / 31 = 74.52).
  std::uint8_t five_565[32];
  std::uint8_t six_565[64];
  std::uint8_t five_1555[32];
};

const ExpandTables& expand_tables() {
  static const ExpandTables tables = [] {
    ExpandTables t{};
    for (int c = 0; c < 32; ++c) {
      // The cap matters for 31: 16360 / 64 = 255.6 rounds to 256, which would wrap to 0 in a byte.
      t.five_565[c] = std::uint8_t(std::min(255L, std::lroundf(float(c * 527 + 23) * (1.0f / 64))));
      t.five_1555[c] = std::uint8_t(std::min(255L, std::lroundf(float(c * 255 + 15) / 31.0f)));
    }
    for (int c = 0; c < 64; ++c)
      t.six_565[c] = std::uint8_t(std::min(255L, std::lroundf(float(c * 259 + 33) * (1.0f / 64))));
    return t;
  }();
  return tables;
}

// One NCC-decoded colour; shared by YIQ_422 and AYIQ_8422.
inline void ncc_colour(const NccTable& ncc, unsigned t, std::uint8_t* out) {
  // Bits 7 to 4 select y, 3 to 2 select i and 1 to 0 select q, so 0x5B uses y[5], i[2] and q[3].
  // The masks drop higher bits, which lets 16-bit texels pass with their alpha still in place.
  const int y = ncc.y[(t >> 4) & 15];
  const NccColour& i = ncc.i[(t >> 2) & 3];
  const NccColour& q = ncc.q[t & 3];
  // The i and q offsets are signed, so a sum can fall below 0 or exceed 255 and must be clamped
  // before it is narrowed to a byte.
  out[0] = clamp_channel(y + i.red + q.red);
  out[1] = clamp_channel(y + i.green + q.green);
  out[2] = clamp_channel(y + i.blue + q.blue);
}

template <TexelByteOrder Order>
std::vector<std::uint8_t> ayiq_8422(std::span<const std::uint8_t> bytes, std::size_t count,
                                    const NccTable& ncc) {
  std::vector<std::uint8_t> out(count * 4);
  for (std::size_t n = 0; n < count; ++n) {
    const unsigned t = load_texel16<Order>(bytes.data() + n * 2);
    // Below 0x100 the alpha byte is zero, so the texel stays 0, 0, 0, 0 and its colour is dropped.
    if (t < 0x100) continue;
    ncc_colour(ncc, t, out.data() + n * 4);
    out[n * 4 + 3] = std::uint8_t(t >> 8);
  }
  return out;
}

template <TexelByteOrder Order>
std::vector<std::uint8_t> rgb_565(std::span<const std::uint8_t> bytes, std::size_t count) {
  const ExpandTables& e = expand_tables();
  std::vector<std::uint8_t> out(count * 4);
  std::uint8_t* o = out.data();
  for (std::size_t n = 0; n < count; ++n, o += 4) {
    const unsigned t = load_texel16<Order>(bytes.data() + n * 2);
    // No mask is needed for red, since a 16-bit texel shifted by 11 leaves five bits. 0xF800
    // decodes to 255, 1, 0, 255: green 0 becomes 1 because 33 / 64 rounds up.
    o[0] = e.five_565[t >> 11];
    o[1] = e.six_565[(t >> 5) & 63];
    o[2] = e.five_565[t & 31];
    o[3] = 255;
  }
  return out;
}

template <TexelByteOrder Order>
std::vector<std::uint8_t> argb_1555(std::span<const std::uint8_t> bytes, std::size_t count) {
  const ExpandTables& e = expand_tables();
  std::vector<std::uint8_t> out(count * 4);
  std::uint8_t* o = out.data();
  for (std::size_t n = 0; n < count; ++n, o += 4) {
    const unsigned t = load_texel16<Order>(bytes.data() + n * 2);
    o[0] = e.five_1555[(t >> 10) & 31];
    o[1] = e.five_1555[(t >> 5) & 31];
    o[2] = e.five_1555[t & 31];
    // The single alpha bit gives 0 or 255. Colour is kept even when alpha is 0, so 0x7C00 decodes
    // to 255, 0, 0, 0.
    o[3] = (t & 0x8000) ? 255 : 0;
  }
  return out;
}

} // namespace

// The first 16 bytes are the y values. Words 4 to 7 then hold the i colours and words 8 to 11 the
// q colours, each with red in bits 26 to 18, green in 17 to 9 and blue in 8 to 0.
NccTable unpack_ncc_table(const PackedNccTable& packed) {
  NccTable t;
  std::copy_n(packed.begin(), 16, t.y);
  for (int k = 0; k < 8; ++k) {
    const std::uint32_t w = load_word(packed, 4 + k);
    NccColour c{sign_extend_9(w >> 18), sign_extend_9(w >> 9), sign_extend_9(w)};
    (k < 4 ? t.i[k] : t.q[k - 4]) = c;
  }
  return t;
}

std::vector<std::uint8_t> decode_yiq_422(std::span<const std::uint8_t> bytes, std::size_t count,
                                         const NccTable& ncc) {
  require_bytes(bytes, count, 1);
  std::vector<std::uint8_t> out(count * 4);
  for (std::size_t n = 0; n < count; ++n) {
    ncc_colour(ncc, bytes[n], out.data() + n * 4);
    out[n * 4 + 3] = 255;
  }
  return out;
}

// The key is 0xRRGGBB with its top byte ignored. It is compared with the decoded, clamped colour
// and not with the texel value, so different texel values that decode to the key colour all become
// transparent.
std::vector<std::uint8_t> decode_yiq_422_keyed(std::span<const std::uint8_t> bytes, std::size_t count,
                                               const NccTable& ncc, std::int32_t chroma_key) {
  require_bytes(bytes, count, 1);
  const auto key = std::uint32_t(chroma_key);
  const std::uint8_t kr = std::uint8_t(key >> 16), kg = std::uint8_t(key >> 8), kb = std::uint8_t(key);
  std::vector<std::uint8_t> out(count * 4);
  for (std::size_t n = 0; n < count; ++n) {
    std::uint8_t rgb[3];
    ncc_colour(ncc, bytes[n], rgb);
    if (rgb[0] == kr && rgb[1] == kg && rgb[2] == kb) continue;
    std::copy_n(rgb, 3, out.data() + n * 4);
    out[n * 4 + 3] = 255;
  }
  return out;
}

// Only -1 turns keying off here, so a key of 0 makes decoded black transparent.
std::vector<std::uint8_t> decode_yiq_422_mode1(std::span<const std::uint8_t> bytes, std::size_t count,
                                               const NccTable& ncc, std::int32_t chroma_key) {
  return chroma_key == -1 ? decode_yiq_422(bytes, count, ncc)
                          : decode_yiq_422_keyed(bytes, count, ncc, chroma_key);
}

// Only 0 turns keying off here, so a key of -1 makes decoded white transparent, its low 24 bits
// being 0xFFFFFF.
std::vector<std::uint8_t> decode_yiq_422_mode2(std::span<const std::uint8_t> bytes, std::size_t count,
                                               const NccTable& ncc, std::int32_t chroma_key) {
  return chroma_key == 0 ? decode_yiq_422(bytes, count, ncc)
                         : decode_yiq_422_keyed(bytes, count, ncc, chroma_key);
}

std::vector<std::uint8_t> decode_alpha_8(std::span<const std::uint8_t> bytes, std::size_t count) {
  require_bytes(bytes, count, 1);
  std::vector<std::uint8_t> out(count * 4);
  // Only alpha is written; red, green and blue keep the zeros the vector was created with.
  for (std::size_t n = 0; n < count; ++n) out[n * 4 + 3] = bytes[n];
  return out;
}

std::vector<std::uint8_t> decode_intensity_8(std::span<const std::uint8_t> bytes, std::size_t count) {
  require_bytes(bytes, count, 1);
  std::vector<std::uint8_t> out(count * 4);
  for (std::size_t n = 0; n < count; ++n) {
    const std::uint8_t t = bytes[n];
    out[n * 4 + 0] = t;
    out[n * 4 + 1] = t;
    out[n * 4 + 2] = t;
    out[n * 4 + 3] = 255;
  }
  return out;
}

std::vector<std::uint8_t> decode_alpha_intensity_44(std::span<const std::uint8_t> bytes, std::size_t count) {
  require_bytes(bytes, count, 1);
  std::vector<std::uint8_t> out(count * 4);
  for (std::size_t n = 0; n < count; ++n) {
    const unsigned t = bytes[n];
    // A zero high nibble means zero alpha, so the texel is left fully zero whatever its intensity.
    if ((t & 0xF0) == 0) continue;
    // Each nibble moves to the top of its byte without filling the low bits, so 0xA3 gives
    // intensity 0x30 and alpha 0xA0, and the highest value is 240, not 255.
    const auto i = std::uint8_t((t << 4) & 0xFF);
    out[n * 4 + 0] = i;
    out[n * 4 + 1] = i;
    out[n * 4 + 2] = i;
    out[n * 4 + 3] = std::uint8_t(t & 0xF0);
  }
  return out;
}

std::vector<std::uint8_t> decode_ayiq_8422(std::span<const std::uint8_t> bytes, std::size_t count,
                                           const NccTable& ncc, TexelByteOrder order) {
  require_bytes(bytes, count, 2);
  // The order is tested once per texture, and the chosen instance then loops without that branch.
  return order == TexelByteOrder::big ? ayiq_8422<TexelByteOrder::big>(bytes, count, ncc)
                                      : ayiq_8422<TexelByteOrder::little>(bytes, count, ncc);
}

std::vector<std::uint8_t> decode_rgb_565(std::span<const std::uint8_t> bytes, std::size_t count,
                                         TexelByteOrder order) {
  require_bytes(bytes, count, 2);
  return order == TexelByteOrder::big ? rgb_565<TexelByteOrder::big>(bytes, count)
                                      : rgb_565<TexelByteOrder::little>(bytes, count);
}

std::vector<std::uint8_t> decode_argb_1555(std::span<const std::uint8_t> bytes, std::size_t count,
                                           TexelByteOrder order) {
  require_bytes(bytes, count, 2);
  return order == TexelByteOrder::big ? argb_1555<TexelByteOrder::big>(bytes, count)
                                      : argb_1555<TexelByteOrder::little>(bytes, count);
}

std::vector<std::uint8_t> decode_argb_4444(std::span<const std::uint8_t> bytes, std::size_t count) {
  require_bytes(bytes, count, 2);
  std::vector<std::uint8_t> out(count * 4);
  for (std::size_t n = 0; n < count; ++n) {
    const unsigned t = load_texel16<TexelByteOrder::little>(bytes.data() + n * 2);
    // Each nibble ends up in the high half of its byte, with alpha taken from the topmost: 0xF123
    // gives 0x10, 0x20, 0x30, 0xF0. Full alpha is therefore 240. Texels are read as little-endian
    // in every mode.
    out[n * 4 + 0] = std::uint8_t((t >> 4) & 0xF0);
    out[n * 4 + 1] = std::uint8_t(t & 0xF0);
    out[n * 4 + 2] = std::uint8_t((t << 4) & 0xF0);
    out[n * 4 + 3] = std::uint8_t((t >> 8) & 0xF0);
  }
  return out;
}

std::vector<std::uint8_t> decode_alpha_intensity_88(std::span<const std::uint8_t> bytes, std::size_t count) {
  require_bytes(bytes, count, 2);
  std::vector<std::uint8_t> out(count * 4);
  for (std::size_t n = 0; n < count; ++n) {
    const unsigned t = load_texel16<TexelByteOrder::little>(bytes.data() + n * 2);
    // Zero alpha drops the intensity too. Otherwise the low byte fills all three colours: 0x80C0
    // gives 0xC0, 0xC0, 0xC0, 0x80.
    if (t < 0x100) continue;
    out[n * 4 + 0] = std::uint8_t(t);
    out[n * 4 + 1] = std::uint8_t(t);
    out[n * 4 + 2] = std::uint8_t(t);
    out[n * 4 + 3] = std::uint8_t(t >> 8);
  }
  return out;
}

std::vector<std::uint8_t> convert_texels(std::uint8_t format, std::uint8_t mode, const PackedNccTable& ncc,
                                         std::int32_t chroma_key, std::span<const std::uint8_t> bytes,
                                         std::size_t count) {
  const TexelByteOrder order = mode_byte_order(mode);
  std::vector<std::uint8_t> out;
  if (count > 0) {
    switch (TextureFormat(format)) {
      case TextureFormat::yiq_422: {
        const NccTable t = unpack_ncc_table(ncc);
        // Every mode other than 1 follows the mode 2 key rule.
        out = mode == 1 ? decode_yiq_422_mode1(bytes, count, t, chroma_key)
                        : decode_yiq_422_mode2(bytes, count, t, chroma_key);
        break;
      }
      case TextureFormat::alpha_8: out = decode_alpha_8(bytes, count); break;
      case TextureFormat::intensity_8: out = decode_intensity_8(bytes, count); break;
      case TextureFormat::alpha_intensity_44: out = decode_alpha_intensity_44(bytes, count); break;
      case TextureFormat::ayiq_8422:
        out = decode_ayiq_8422(bytes, count, unpack_ncc_table(ncc), order);
        break;
      case TextureFormat::rgb_565: out = decode_rgb_565(bytes, count, order); break;
      case TextureFormat::argb_1555: out = decode_argb_1555(bytes, count, order); break;
      case TextureFormat::argb_4444: out = decode_argb_4444(bytes, count); break;
      case TextureFormat::alpha_intensity_88: out = decode_alpha_intensity_88(bytes, count); break;
      default: break;
    }
  }
  // A decoder given at least one texel returns a non-empty buffer, so an empty one means an
  // unknown code or a count of zero. Both end in this error, even when the format itself is
  // supported.
  if (out.empty()) throw std::runtime_error(fmt::format("Unsupported texture format: 0x{:02X}", format));
  return out;
}

} // namespace tvl
