// The 16-bit fixed-point maths of the carried-over game code.
#include "game/fixed_point_math.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tvl::game {

std::int32_t truncate_i32(double value) {
  // The test is negated so that NaN, which fails both comparisons, also returns here; the lower
  // bound lets -2147483648.5 through, as it truncates to a representable value.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

std::int16_t saturate_i16(double value) {
  // A value too large for 32 bits arrives from truncate_i32 as INT32_MIN, so 40000 gives 32767 but
  // 3e9 gives -32768.
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(truncate_i32(value), -32768, 32767));
}

const std::array<std::uint16_t, 257> atan_table = [] {
  std::array<std::uint16_t, 257> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const double angle = std::atan(static_cast<double>(i) / 256.0) * 65536.0 / (2.0 * std::numbers::pi);
    table[i] = static_cast<std::uint16_t>(std::lround(angle));
  }
  return table;
}();

std::uint16_t atan_table_lookup(std::uint16_t ratio) {
  // This also guards the table: ratio 32768 would make i 256 and read entry 257, past the end.
  if (ratio & 0x8000) return 8192;
  const std::size_t i = ratio / 128;
  const std::int32_t f = ratio % 128;
  const std::int32_t low = atan_table[i];
  const std::int32_t high = atan_table[i + 1];
  // Ratio 192 gives i = 1 and f = 64, so the result is 41 + (81 - 41) * 64 / 128 = 61.
  return static_cast<std::uint16_t>(low + (high - low) * f / 128);
}

std::uint16_t fixed_atan2_first_octants(std::uint16_t a, std::uint16_t b) {
  // Without this, a zero vector would reach the division by b below.
  if (a == 0 && b == 0) return 0;
  // Dividing the smaller by the larger keeps the ratio within 32768; past an eighth of a turn the
  // angle is a quarter turn minus the swapped ratio's angle.
  if (b < a) return atan_table_lookup(static_cast<std::uint16_t>(std::uint32_t{b} * 32768u / a));
  return static_cast<std::uint16_t>(
      0x4000 - atan_table_lookup(static_cast<std::uint16_t>(std::uint32_t{a} * 32768u / b)));
}

std::uint16_t fixed_atan2(std::int16_t a, std::int16_t b) {
  // Negating -32768 gives 0x8000 read unsigned, as the 16-bit arithmetic does.
  const auto ua = static_cast<std::uint16_t>(a);
  const auto ub = static_cast<std::uint16_t>(b);
  const auto neg_a = static_cast<std::uint16_t>(0u - ua);
  const auto neg_b = static_cast<std::uint16_t>(0u - ub);
  if (a < 0) {
    // The first-quadrant angle is at most 0x4000, so flipping bit 15 adds half a turn: (-1, -1)
    // gives 8192 + 32768 = 40960.
    if (b < 0) return static_cast<std::uint16_t>(fixed_atan2_first_octants(neg_a, neg_b) ^ 0x8000u);
    // Half a turn minus the mirrored angle, modulo 65536: (-1, 1) gives 32768 - 8192 = 24576.
    return static_cast<std::uint16_t>(0u - fixed_atan2_first_octants(neg_a, ub) - 0x8000u);
  }
  if (b < 0) return static_cast<std::uint16_t>(0u - fixed_atan2_first_octants(ua, neg_b));
  return fixed_atan2_first_octants(ua, ub);
}

double sqrt_u32(std::uint32_t value) { return std::sqrt(static_cast<double>(value)); }

std::uint32_t integer_sqrt(std::uint32_t value) {
  // The float can round up to the next integer before truncation: 24999999 gives 5000, not 4999.
  return static_cast<std::uint32_t>(static_cast<float>(sqrt_u32(value)));
}

void matrix3_from_fixed16(const std::array<std::uint16_t, 9>& entries, std::array<std::int32_t, 9>& out) {
  for (std::size_t i = 0; i < 9; ++i) out[i] = static_cast<std::int32_t>(std::uint32_t{entries[i]} << 16);
}

void transform_by_fixed_matrix(const std::array<std::int32_t, 3>& v, std::array<std::int32_t, 3>& out,
                               const std::array<std::uint16_t, 9>& entries) {
  // Collected locally so that out may be the same array as v.
  std::array<std::int32_t, 3> result{};
  for (std::size_t i = 0; i < 3; ++i) {
    std::int32_t sum = 0;
    for (std::size_t j = 0; j < 3; ++j) {
      const auto entry = static_cast<std::int32_t>(std::uint32_t{entries[i * 3 + j]} << 16);
      const float product = static_cast<float>(entry) * static_cast<float>(v[j]);
      // The divisor is slightly above 2^30, so an entry of 0x4000 turns 1000 into 999; the
      // unsigned sum wraps instead of overflowing.
      sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) +
                                      static_cast<std::uint32_t>(truncate_i32(product / 1.074e9)));
    }
    result[i] = sum;
  }
  out = result;
}

Fixed3 cross_fixed(const Fixed3& a, const Fixed3& b) {
  const auto term = [](std::int16_t p, std::int16_t q, std::int16_t r, std::int16_t s) {
    const float value =
        static_cast<float>(p) * static_cast<float>(q) - static_cast<float>(r) * static_cast<float>(s);
    // The cast keeps the low 16 bits without saturating, so a component of 32768 becomes -32768.
    return static_cast<std::int16_t>(truncate_i32(value * (1.0f / 16384.0f)));
  };
  return {term(a[1], b[2], a[2], b[1]), term(a[2], b[0], a[0], b[2]), term(a[0], b[1], a[1], b[0])};
}

void normalise_fixed(Fixed3& v) {
  const float x = v[0], y = v[1], z = v[2];
  // A zero vector makes this infinite and the products NaN; truncate_i32 turns those into
  // INT32_MIN, whose low 16 bits are 0, so the vector stays zero.
  const float scale = 16384.0f / std::sqrt(x * x + y * y + z * z);
  v = {static_cast<std::int16_t>(truncate_i32(x * scale)), static_cast<std::int16_t>(truncate_i32(y * scale)),
       static_cast<std::int16_t>(truncate_i32(z * scale))};
}

namespace {
constexpr double fixed_angle_to_radians = 0.0000958738;
}

std::int16_t fixed_sin(std::int16_t angle) {
  // Truncation pulls towards zero: angle 8192 gives 11585 from 11585.24.
  return static_cast<std::int16_t>(truncate_i32(std::sin(angle * fixed_angle_to_radians) * 16384.0));
}

std::int16_t fixed_cos(std::int16_t angle) {
  return static_cast<std::int16_t>(truncate_i32(std::cos(angle * fixed_angle_to_radians) * 16384.0));
}

std::int16_t radians_to_fixed_angle(float radians) {
  // Angles beyond half a turn wrap to negative: 4 radians is 41721, stored as -23815.
  return static_cast<std::int16_t>(truncate_i32(radians * 10430.378f));
}

float inverse_sqrt(float x) { return 1.0f / std::sqrt(std::max(x, 0.0001f)); }

std::pair<std::int32_t, std::int32_t> normalise_fixed_2d(std::int32_t a, std::int32_t b) {
  const float fa = static_cast<float>(a), fb = static_cast<float>(b);
  // The floor in inverse_sqrt keeps this finite, so (0, 0) stays (0, 0); (3, 4) gives (9830,
  // 13107).
  const float e = inverse_sqrt(fa * fa + fb * fb) * 16384.0f;
  return {truncate_i32(fa * e), truncate_i32(fb * e)};
}

void rotate_fixed_columns(std::int16_t sine, std::int16_t cosine, FixedMatrix3& m) {
  const float s = -static_cast<float>(sine) * (1.0f / 16384.0f);
  const float c = static_cast<float>(cosine) * (1.0f / 16384.0f);
  for (std::size_t row = 0; row < 3; ++row) {
    // Both old elements are read before either is written, since each result needs both; sine
    // 16384 with cosine 0 turns (m0, m2) into (-m2, m0).
    const float m0 = m[row * 3];
    const float m2 = m[row * 3 + 2];
    m[row * 3] = static_cast<std::int16_t>(truncate_i32(m0 * c + s * m2));
    m[row * 3 + 2] = static_cast<std::int16_t>(truncate_i32(m2 * c - s * m0));
  }
}

float offset_dot_2d(Vec2 p, Vec2 q, Vec2 r, float factor) {
  // Positive when the step from q to p continues the direction from r to q, zero when they are
  // perpendicular; neither step is normalised, so their lengths scale the result.
  const float sum = (q.x - r.x) * (p.x - q.x) + (q.y - r.y) * (p.y - q.y);
  return 2.0f * factor * sum;
}

} // namespace tvl::game
