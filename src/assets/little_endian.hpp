// Unaligned little-endian loads from the arcade asset files' byte buffers.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace tvl::le {

// Copies fixed-width numbers out of raw bytes in host order, which is why the host itself must be
// little-endian.
static_assert(std::endian::native == std::endian::little, "asset readers assume a little-endian host");

// The caller guarantees sizeof(T) readable bytes at p. memcpy keeps a misaligned p well defined,
// where a pointer cast would not.
template <typename T>
T load(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline std::uint16_t u16(const std::uint8_t* p) { return load<std::uint16_t>(p); }
inline std::int16_t i16(const std::uint8_t* p) { return load<std::int16_t>(p); }
inline std::uint32_t u32(const std::uint8_t* p) { return load<std::uint32_t>(p); }
inline std::int32_t i32(const std::uint8_t* p) { return load<std::int32_t>(p); }
inline float f32(const std::uint8_t* p) { return load<float>(p); }

} // namespace tvl::le
