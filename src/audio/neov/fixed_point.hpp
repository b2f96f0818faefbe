// The 16-bit fixed-point helpers of Neovista's sound board arithmetic.
#pragma once

#include <algorithm>
#include <cstdint>

namespace tvl::neov {

inline std::int16_t saturate16(std::int32_t v) { return std::int16_t(std::clamp(v, -32768, 32767)); }

// An 8-bit level as a Q15 factor: 255 gives 32767.
inline std::int32_t expand_level(std::uint32_t level) {
  level &= 0xFF;
  return std::int32_t((level << 7) | level);
}

// Q15 product of two 16-bit values, shifted arithmetically as the board did.
inline std::int32_t q15(std::int32_t a, std::int32_t b) { return (a * b) >> 15; }

} // namespace tvl::neov
