// The 16-bit fixed-point maths of the carried-over game code: angles of 65536 units a turn,
// unit values scaled by 16384, the table arctangent, integer square root and fixed matrices.
#pragma once

#include "game/vec3.hpp"

#include <array>
#include <cstdint>
#include <utility>

namespace tvl::game {

// Three 16-bit components scaled by 16384.
using Fixed3 = std::array<std::int16_t, 3>;
// Nine 16-bit matrix elements scaled by 16384, row by row.
using FixedMatrix3 = std::array<std::int16_t, 9>;

// Float-to-integer truncation toward zero as the arcade processor does it: NaN and values out of
// range give INT32_MIN instead of undefined behaviour.
std::int32_t truncate_i32(double value);
// truncate_i32, then clamped to the 16-bit range.
std::int16_t saturate_i16(double value);

// atan(i / 256) in fixed-point angle units for i = 0..256 (0, 41, 81, ..., 8172, 8192).
extern const std::array<std::uint16_t, 257> atan_table;

// The angle of the vector (a, b), a along angle 0 and b along 0x4000 (bit 15 is the sign of
// each), modulo 65536.
std::uint16_t fixed_atan2(std::int16_t a, std::int16_t b);
// The angle for a, b read as unsigned 16-bit values in the first quadrant.
std::uint16_t fixed_atan2_first_octants(std::uint16_t a, std::uint16_t b);
// Interpolated table arctangent of ratio / 32768 (a ratio with bit 15 set is 1.0).
std::uint16_t atan_table_lookup(std::uint16_t ratio);

double sqrt_u32(std::uint32_t value);
// sqrt_u32 narrowed to a float and truncated; 0xFFFFFFFF gives 65536 through that rounding.
std::uint32_t integer_sqrt(std::uint32_t value);

// Each entry shifted into the high half of a 32-bit value.
void matrix3_from_fixed16(const std::array<std::uint16_t, 9>& entries, std::array<std::int32_t, 9>& out);
// out_i := sum over j of trunc(float(entry_ij << 16) x v_j / 1.074e9), each term truncated.
void transform_by_fixed_matrix(const std::array<std::int32_t, 3>& v, std::array<std::int32_t, 3>& out,
                               const std::array<std::uint16_t, 9>& entries);

// Cross product of two vectors scaled by 16384, rescaled by 2^-14 per component.
Fixed3 cross_fixed(const Fixed3& a, const Fixed3& b);
// Scales the vector to length 16384.
void normalise_fixed(Fixed3& v);
// sin and cos of a fixed angle, times 16384, truncated.
std::int16_t fixed_sin(std::int16_t angle);
std::int16_t fixed_cos(std::int16_t angle);
// Radians to a fixed angle (x 65536 / 2 pi), truncated.
std::int16_t radians_to_fixed_angle(float radians);
// 1 / sqrt(max(x, 0.0001)), for sums of squares.
float inverse_sqrt(float x);
// The pair scaled to length 16384.
std::pair<std::int32_t, std::int32_t> normalise_fixed_2d(std::int32_t a, std::int32_t b);
// Turns columns 0 and 2 of each row by the fixed sine and cosine.
void rotate_fixed_columns(std::int16_t sine, std::int16_t cosine, FixedMatrix3& m);
// 2 x factor x ((p - q) . (q - r)) in single precision.
float offset_dot_2d(Vec2 p, Vec2 q, Vec2 r, float factor);

} // namespace tvl::game
