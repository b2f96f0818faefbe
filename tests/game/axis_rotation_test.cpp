// Rotations of row matrices about their own axes.
#include "game/axis_rotation.hpp"

#include <gtest/gtest.h>

#include <numbers>

namespace tvl::game {
namespace {

// Components are compared within 1e-6 because the float cosine of a quarter turn is not exactly
// zero.
void expect_rows(const AxisRows& rows, const AxisRows& want) {
  for (int r = 0; r < 3; ++r) {
    EXPECT_NEAR(rows[r].x, want[r].x, 1e-6f) << "row " << r;
    EXPECT_NEAR(rows[r].y, want[r].y, 1e-6f) << "row " << r;
    EXPECT_NEAR(rows[r].z, want[r].z, 1e-6f) << "row " << r;
  }
}

TEST(AxisRotation, QuarterTurnsMixTheirRowsAndTinyAnglesDoNothing) {
  constexpr float q = std::numbers::pi_v<float> / 2;
  const AxisRows identity{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
  AxisRows rows = identity;
  rotate_about_axis0(q, rows);
  // A quarter turn replaces row 1 by minus row 2 and row 2 by the old row 1, so both need their
  // values from before the turn.
  expect_rows(rows, {Vec3{1, 0, 0}, Vec3{0, 0, -1}, Vec3{0, 1, 0}});
  rows = identity;
  rotate_about_axis1(q, rows);
  expect_rows(rows, {Vec3{0, 0, -1}, Vec3{0, 1, 0}, Vec3{1, 0, 0}});
  rows = identity;
  rotate_about_axis2(q, rows);
  expect_rows(rows, {Vec3{0, -1, 0}, Vec3{1, 0, 0}, Vec3{0, 0, 1}});
  rows = identity;
  // A real turn by this angle would leave about 9e-5 off the diagonal, well outside the 1e-6
  // tolerance.
  rotate_about_axis0(0.9e-4f, rows);
  expect_rows(rows, identity);
  // Axis 1 first, then 0, then 2.
  rows = identity;
  rotate_by_angles(q, q, 0.0f, rows);
  AxisRows want = identity;
  rotate_about_axis1(q, want);
  rotate_about_axis0(q, want);
  expect_rows(rows, want);
}

} // namespace
} // namespace tvl::game
