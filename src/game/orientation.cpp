// Orientation upkeep, Euler-angle rotations and the compensated position sums.
#include "game/orientation.hpp"

#include "game/shared_math.hpp"

#include <cmath>

namespace tvl::game {

void Orientation::refresh_fixed_point() {
  for (std::size_t i = 0; i < 8; ++i) fixed[i] = saturate_i16(matrix[i] * 16384.0f);
  // The arcade code leaves the last element unsaturated.
  fixed[8] = static_cast<std::int16_t>(truncate_i32(matrix[8] * 16384.0f));
}

void Orientation::refresh_float() {
  for (std::size_t i = 0; i < 9; ++i) matrix[i] = static_cast<float>(fixed[i]) * (1.0f / 16384.0f);
}

// Row 0 keeps its direction, row 2 becomes the normal of rows 0 and 1, and row 1 is rebuilt square
// to both, losing any lean towards row 0. Only the fixed copy changes, so matrix needs
// refresh_float afterwards.
void Orientation::orthonormalise() {
  Fixed3 r0{fixed[0], fixed[1], fixed[2]};
  Fixed3 r1{fixed[3], fixed[4], fixed[5]};
  Fixed3 r2 = cross_fixed(r0, r1);
  r1 = cross_fixed(r2, r0);
  r0 = cross_fixed(r1, r2);
  normalise_fixed(r0);
  normalise_fixed(r1);
  normalise_fixed(r2);
  fixed = {r0[0], r0[1], r0[2], r1[0], r1[1], r1[2], r2[0], r2[1], r2[2]};
}

void Orientation::reset_identity() {
  fixed = {16384, 0, 0, 0, 16384, 0, 0, 0, 16384};
  countdown = orthonormalise_interval;
  matrix = identity_matrix3;
  // Zero angles turn nothing, but the call rebuilds fixed from matrix, so matrix must already hold
  // the identity.
  EulerAngles{}.rotate_orientation(*this);
}

// Not interchangeable with rotate_matrix: z alone at 90 degrees gives the first row (0, 1, 0)
// here, while rotate_matrix turns the identity's first row into (0, -1, 0).
void EulerAngles::to_matrix(Matrix3& out) const {
  const float sx = std::sin(x), cx = std::cos(x);
  const float sy = std::sin(y), cy = std::cos(y);
  const float sz = std::sin(z), cz = std::cos(z);
  out = {cy * cz,
         cy * sz,
         sy,
         -cx * sz - sx * sy * cz,
         cx * cz - sx * sy * sz,
         sx * cy,
         -cx * sy * cz + sx * sz,
         -cx * sy * sz - sx * cz,
         cx * cy};
}

void EulerAngles::to_matrix_snapped(Matrix3& out) {
  for (float* angle : {&x, &y, &z}) {
    if (std::fabs(*angle) <= 1e-7f) *angle = 0.0f;
  }
  to_matrix(out);
}

void EulerAngles::rotate_matrix_yxz(Matrix3& m) const {
  if (y != 0.0f) rotate_matrix3_y(m, y);
  if (x != 0.0f) rotate_matrix3_x(m, x);
  if (z != 0.0f) rotate_matrix3_z(m, z);
}

void rotate_columns(float sine, float cosine, Matrix3& m, int i, int j) {
  for (std::size_t row = 0; row < 3; ++row) {
    float& mi = m[row * 3 + static_cast<std::size_t>(i)];
    float& mj = m[row * 3 + static_cast<std::size_t>(j)];
    // Both results need both old values, so they are saved before either element is overwritten.
    const float old_i = mi, old_j = mj;
    mj = old_j * cosine - old_i * sine;
    mi = old_i * cosine + old_j * sine;
  }
}

void EulerAngles::rotate_matrix(Matrix3& m) const {
  if (z != 0.0f) rotate_columns(std::sin(z), std::cos(z), m, 0, 1);
  // The pair (0, 2) runs against the cyclic order (2, 0), so the negated sine gives the y turn the
  // same handedness as the other two.
  if (y != 0.0f) rotate_columns(-std::sin(y), std::cos(y), m, 0, 2);
  if (x != 0.0f) rotate_columns(std::sin(x), std::cos(x), m, 1, 2);
}

void EulerAngles::rotate_orientation(Orientation& o) const {
  rotate_matrix(o.matrix);
  o.refresh_fixed_point();
  if (o.countdown < 1) {
    o.countdown = orthonormalise_interval;
    // The rebuild works on fixed alone; without the refresh after it, the next call would rotate
    // the old matrix and overwrite the corrected copy.
    o.orthonormalise();
    o.refresh_float();
  } else {
    o.countdown = static_cast<std::int16_t>(o.countdown - 1);
  }
}

void EulerAngles::advance(PositionAccumulators& accumulators, Vec3& out) const {
  const float increments[3] = {x, y, z};
  float values[3];
  for (std::size_t axis = 0; axis < 3; ++axis) {
    AccumulatorPair& pair = accumulators[axis];
    pair.residual += increments[axis];
    values[axis] = pair.base + pair.residual;
    // Folding keeps the residual small, so small increments are not rounded away against a large
    // base. With base 1000 and residual 9.9, adding 0.2 yields 1010.1, which becomes the new base
    // with residual 0.
    if (std::fabs(pair.residual) > 10.0f) {
      pair.base = values[axis];
      pair.residual = 0.0f;
    }
  }
  out = {values[0], values[1], values[2]};
}

void set_accumulator_bases(Vec3 position, PositionAccumulators& accumulators) {
  accumulators[0].base = position.x;
  accumulators[1].base = position.y;
  accumulators[2].base = position.z;
}

} // namespace tvl::game
