// Rotations of a 3 x 3 row matrix about one of its own axes.
#include "game/axis_rotation.hpp"

#include <cmath>

namespace tvl::game {

void turn_rows(float angle, Vec3& a, Vec3& b) {
  const float c = std::cos(angle), s = std::sin(angle);
  // Row a is overwritten first, so row b needs its old value: a quarter turn of (1, 0, 0) and (0,
  // 1, 0) gives (0, -1, 0) and (1, 0, 0).
  const Vec3 old_a = a;
  a = a * c - b * s;
  b = b * c + old_a * s;
}

namespace {

void mix_rows(float angle, Vec3& a, Vec3& b) {
  if (std::fabs(angle) >= 1e-4f) turn_rows(angle, a, b);
}

} // namespace

void rotate_about_axis0(float angle, AxisRows& rows) { mix_rows(angle, rows[1], rows[2]); }
void rotate_about_axis1(float angle, AxisRows& rows) { mix_rows(angle, rows[0], rows[2]); }
void rotate_about_axis2(float angle, AxisRows& rows) { mix_rows(angle, rows[0], rows[1]); }

void rotate_by_angles(float a0, float a1, float a2, AxisRows& rows) {
  // Rotations do not commute, so another order of these three calls would give a different
  // orientation.
  if (a1 != 0.0f) rotate_about_axis1(a1, rows);
  if (a0 != 0.0f) rotate_about_axis0(a0, rows);
  if (a2 != 0.0f) rotate_about_axis2(a2, rows);
}

} // namespace tvl::game
