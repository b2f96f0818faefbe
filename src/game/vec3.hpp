// Small value types of the games' maths: a three-float vector, a row-major 3 x 3 float matrix
// and a four-float quaternion (scalar first).
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

namespace tvl::game {

struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  friend constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend constexpr Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend constexpr bool operator==(Vec3, Vec3) = default;
};
static_assert(sizeof(Vec3) == 12);

constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float length(Vec3 v) { return std::sqrt(dot(v, v)); }

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
};

// Nine floats, row by row.
using Matrix3 = std::array<float, 9>;
// (q0, q1, q2, q3): q0 the scalar part.
using Quaternion = std::array<float, 4>;

inline constexpr Matrix3 identity_matrix3{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};

// The matrix's column c: for an orientation, the body axis c in world axes.
constexpr Vec3 matrix_column(const Matrix3& m, std::size_t c) { return {m[c], m[3 + c], m[6 + c]}; }
// The matrix's row r: for an orientation, the world axis r in body axes.
constexpr Vec3 matrix_row(const Matrix3& m, std::size_t r) { return {m[3 * r], m[3 * r + 1], m[3 * r + 2]}; }

constexpr Matrix3 transpose(const Matrix3& m) {
  return {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]};
}

// m x v with m row-major.
constexpr Vec3 multiply(const Matrix3& m, Vec3 v) {
  return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
          m[6] * v.x + m[7] * v.y + m[8] * v.z};
}

} // namespace tvl::game
