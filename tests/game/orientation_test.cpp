// Orientation upkeep and the race code's fixed-point helpers, against values worked by hand or in
// Python.
#include "game/fixed_point_math.hpp"
#include "game/orientation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tvl::game {
namespace {

TEST(Orientation, ResetRefreshAndOrthonormaliseCycle) {
  Orientation o{};
  o.reset_identity();
  EXPECT_EQ(o.fixed, (FixedMatrix3{16384, 0, 0, 0, 16384, 0, 0, 0, 16384}));
  EXPECT_EQ(o.countdown, 249);
  EXPECT_EQ(o.matrix, identity_matrix3);

  // Exactly 1.0 is 16384; the first eight elements saturate, the ninth wraps as the arcade's does.
  o.matrix = {1.0f, -1.0f, 2.0f, -3.0f, 0.5f, 0.99999f, -0.00001f, 1.9999f, 2.5f};
  o.refresh_fixed_point();
  EXPECT_EQ(o.fixed, (FixedMatrix3{16384, -16384, 32767, -32768, 8192, 16383, 0, 32766, -24576}));
  o.fixed = {16384, -8192, 0, 0, 0, 0, 0, 0, 1};
  o.refresh_float();
  EXPECT_EQ(o.matrix[0], 1.0f);
  EXPECT_EQ(o.matrix[1], -0.5f);
  EXPECT_EQ(o.matrix[8], 1.0f / 16384.0f);

  // A skewed row 1 is rebuilt into the identity (by hand: the three cross products).
  o.fixed = {16384, 0, 0, 100, 16384, 0, 0, 0, 0};
  o.orthonormalise();
  EXPECT_EQ(o.fixed, (FixedMatrix3{16384, 0, 0, 0, 16384, 0, 0, 0, 16384}));

  // The 250th rotation after a reset re-orthonormalises, then every 251st: a float matrix scaled
  // by 1.01 keeps its scale until then.
  o.reset_identity();
  const EulerAngles none{};
  const auto stretch = [&o] {
    for (float& v : o.matrix) v *= 1.01f;
  };
  stretch();
  for (int call = 1; call <= 249; ++call) none.rotate_orientation(o);
  EXPECT_EQ(o.countdown, 0);
  EXPECT_NEAR(o.matrix[0], 1.01f, 1e-6f);
  none.rotate_orientation(o);
  EXPECT_EQ(o.countdown, 250);
  EXPECT_EQ(o.matrix, identity_matrix3);
  stretch();
  for (int call = 1; call <= 250; ++call) none.rotate_orientation(o);
  EXPECT_NEAR(o.matrix[0], 1.01f, 1e-6f);
  none.rotate_orientation(o);
  EXPECT_EQ(o.matrix, identity_matrix3);
}

TEST(Orientation, RotateMatrixTurnsColumnsZThenYThenX) {
  // By hand: a quarter turn about z takes column 1 to column 0 and column 0 negated to column 1.
  Matrix3 m = identity_matrix3;
  EulerAngles{0, 0, std::numbers::pi_v<float> / 2}.rotate_matrix(m);
  const Matrix3 quarter{0, -1, 0, 1, 0, 0, 0, 0, 1};
  for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(m[i], quarter[i], 1e-6f);

  // Python: the three column turns in order for (0.3, -0.5, 1.2).
  m = identity_matrix3;
  EulerAngles{0.3f, -0.5f, 1.2f}.rotate_matrix(m);
  const Matrix3 expected{0.3179988f,  -0.9417498f, 0.1094719f, 0.8179412f, 0.2141223f,
                         -0.5339698f, 0.4794255f,  0.2593434f, 0.8383866f};
  for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(m[i], expected[i], 2e-6f);

  // A NaN angle turns (and poisons) the matrix; a zero one is skipped.
  m = identity_matrix3;
  EulerAngles{std::nanf(""), 0, 0}.rotate_matrix(m);
  EXPECT_TRUE(std::isnan(m[4]));
}

TEST(Orientation, CompensatedAccumulatorFoldsEveryElevenFeet) {
  PositionAccumulators acc{};
  set_accumulator_bases({1000.0f, -20.0f, 0.0f}, acc);
  EXPECT_EQ(acc[0].base, 1000.0f);
  Vec3 out{};
  const EulerAngles one_foot{1.0f, 0.0f, -0.5f};
  for (int tick = 1; tick <= 22; ++tick) {
    one_foot.advance(acc, out);
    EXPECT_EQ(out.x, 1000.0f + static_cast<float>(tick));
    EXPECT_EQ(acc[0].residual, tick % 11 == 0 ? 0.0f : static_cast<float>(tick % 11)) << tick;
  }
  EXPECT_EQ(acc[0].base, 1022.0f);
  EXPECT_EQ(out.y, -20.0f);
  EXPECT_EQ(out.z, -11.0f);
}

TEST(FixedPointMath, RaceCodeHelpers) {
  // Python: truncate(sin or cos(a x 0.0000958738) x 16384); 0x4000 comes out just short of 1.
  const struct {
    std::int16_t angle, sine, cosine;
  } trig[] = {{0, 0, 16384},        {0x4000, 16383, 0},  {-0x4000, -16383, 0}, {0x2000, 11585, 11585},
              {12345, 15170, 6187}, {-32768, 0, -16383}, {0x1000, 6269, 15136}};
  for (const auto& t : trig) {
    EXPECT_EQ(fixed_sin(t.angle), t.sine) << t.angle;
    EXPECT_EQ(fixed_cos(t.angle), t.cosine) << t.angle;
  }
  EXPECT_EQ(radians_to_fixed_angle(std::numbers::pi_v<float> / 2), 16384);

  EXPECT_FLOAT_EQ(inverse_sqrt(0.0f), 100.0f);
  EXPECT_FLOAT_EQ(inverse_sqrt(4.0f), 0.5f);
  const struct {
    std::int32_t a, b, x, y;
  } pairs[] = {{3, 4, 9830, 13107}, {0, 0, 0, 0}, {-1000, 1, -16383, 16}, {16384, 16384, 11585, 11585}};
  for (const auto& p : pairs) {
    EXPECT_EQ(normalise_fixed_2d(p.a, p.b), std::make_pair(p.x, p.y)) << p.a << ", " << p.b;
  }

  EXPECT_EQ(cross_fixed({16384, 0, 0}, {0, 16384, 0}), (Fixed3{0, 0, 16384}));
  Fixed3 v{3, 0, 4};
  normalise_fixed(v);
  EXPECT_EQ(v, (Fixed3{9830, 0, 13107}));

  // By hand: sine 1, cosine 0 gives m0 := -m2 and m2 := m0.
  FixedMatrix3 m{16384, 0, 0, 0, 16384, 0, 0, 0, 16384};
  rotate_fixed_columns(16384, 0, m);
  EXPECT_EQ(m, (FixedMatrix3{0, 0, 16384, 0, 16384, 0, -16384, 0, 0}));

  EXPECT_EQ(offset_dot_2d({3, 4}, {1, 1}, {0, -1}, 0.5f), 8.0f); // (1)(2) + (2)(3)
}

} // namespace
} // namespace tvl::game
