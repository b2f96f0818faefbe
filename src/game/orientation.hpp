// A body orientation kept as a float matrix and its 16-bit fixed-point copy, with the countdown
// that re-orthonormalises it every 250 rotations; also the car's compensated position sums.
#pragma once

#include "game/fixed_point_math.hpp"
#include "game/vec3.hpp"

#include <array>
#include <cstdint>

namespace tvl::game {

inline constexpr std::int16_t orthonormalise_interval = 250;

// A world vector is `matrix` times the body vector; its columns are the body axes in world axes.
struct Orientation {
  FixedMatrix3 fixed{};
  std::int16_t countdown = 0;
  Matrix3 matrix{};

  // fixed := matrix x 16384 truncated toward zero; the first eight elements saturate to 16 bits.
  void refresh_fixed_point();
  // matrix := fixed x 2^-14.
  void refresh_float();
  // Rebuilds orthonormal fixed-point rows from the current ones.
  void orthonormalise();
  // Identity, countdown 250, then one zero rotation (countdown 249).
  void reset_identity();
};
static_assert(sizeof(Orientation) == 56);

// Float base and residual of one axis; the value is base + residual.
struct AccumulatorPair {
  float base = 0.0f;
  float residual = 0.0f;
};
using PositionAccumulators = std::array<AccumulatorPair, 3>;

// Three rotation angles (radians) about the x, y and z axes, or three per-axis increments.
struct EulerAngles {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  // The rotation matrix of the angles.
  void to_matrix(Matrix3& out) const;
  // Snaps angles of magnitude 1e-7 or less to 0 in this record first.
  void to_matrix_snapped(Matrix3& out);
  // Turns the matrix about Y by y, then about X by x, then about Z by z, skipping zero angles.
  void rotate_matrix_yxz(Matrix3& m) const;
  // Turns the matrix's columns by z, then y, then x; a zero angle skips its turn (NaN turns).
  void rotate_matrix(Matrix3& m) const;
  // rotate_matrix on the float matrix, fixed copy refreshed, one countdown step.
  void rotate_orientation(Orientation& o) const;
  // Adds these increments through the accumulators; out gets base + residual per axis.
  void advance(PositionAccumulators& accumulators, Vec3& out) const;
};

// Turns the (i, j) column pair of every row: m_j := m_j c - m_i s, m_i := m_i c + m_j s.
void rotate_columns(float sine, float cosine, Matrix3& m, int i, int j);
// bases := position.
void set_accumulator_bases(Vec3 position, PositionAccumulators& accumulators);

} // namespace tvl::game
