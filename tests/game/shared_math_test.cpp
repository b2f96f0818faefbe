// The shared float and fixed-point toolkit: rotations, bases, quaternions, points, colours, the
// table arctangent, integer square root and fixed matrices, checked against values worked by hand
// or in Python.
#include "core/ignore_case.hpp"
#include "game/car_records.hpp"
#include "game/fixed_point_math.hpp"
#include "game/link_node_address.hpp"
#include "game/orientation.hpp"
#include "game/shared_math.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tvl::game {
namespace {

constexpr float half_pi = std::numbers::pi_v<float> / 2.0f;

void expect_matrix_near(const Matrix3& actual, const Matrix3& expected, float tolerance = 2e-6f) {
  for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

TEST(SharedMath, EulerMatricesAndSingleAxisRotations) {
  // Python: the row formulas with angles (0.3, -0.5, 1.2).
  EulerAngles angles{0.3f, -0.5f, 1.2f};
  Matrix3 m{};
  angles.to_matrix(m);
  expect_matrix_near(m, {0.3179988f, 0.8179412f, -0.4794255f, -0.8390721f, 0.4782248f, 0.2593434f, 0.4414008f,
                         0.3198017f, 0.8383866f});

  EulerAngles tiny{1e-8f, -1e-7f, 0.5f};
  tiny.to_matrix_snapped(m);
  EXPECT_EQ(tiny.x, 0.0f);
  EXPECT_EQ(tiny.y, 0.0f);
  EXPECT_EQ(tiny.z, 0.5f);

  // Python: Y by -0.5, then X by 0.3, then Z by 1.2 on rows of a plain matrix.
  Matrix3 rows{1, 2, 3, 4, 5, 6, 7, 8, 10};
  angles.rotate_matrix_yxz(rows);
  expect_matrix_near(
      rows,
      {-0.467604f, -0.756626f, -0.630206f, 4.724052f, 6.292374f, 8.213564f, 6.592775f, 7.268669f, 8.782950f},
      2e-5f);

  // By hand, a quarter turn about each axis: Y sends row 2 to row 0 negated, X row 2 to row 1
  // negated, Z row 1 to row 0 negated; angles of 0.001 or less do nothing.
  const struct {
    void (*rotate)(Matrix3&, float);
    Matrix3 expected;
  } quarter_turns[] = {
      {rotate_matrix3_y, {0, 0, -1, 0, 1, 0, 1, 0, 0}},
      {rotate_matrix3_x, {1, 0, 0, 0, 0, -1, 0, 1, 0}},
      {rotate_matrix3_z, {0, -1, 0, 1, 0, 0, 0, 0, 1}},
  };
  for (const auto& turn : quarter_turns) {
    Matrix3 r = identity_matrix3;
    turn.rotate(r, half_pi);
    expect_matrix_near(r, turn.expected);
    r = identity_matrix3;
    turn.rotate(r, 0.001f);
    EXPECT_EQ(r, identity_matrix3);
  }
  // The node-matrix form turns the first three floats of each row and leaves the fourth alone.
  std::array<float, 12> node{1, 0, 0, 7, 0, 1, 0, 8, 0, 0, 1, 9};
  rotate_matrix4_x(node, half_pi);
  const std::array<float, 12> expected_node{1, 0, 0, 7, 0, 0, -1, 8, 0, 1, 0, 9};
  for (std::size_t i = 0; i < 12; ++i) EXPECT_NEAR(node[i], expected_node[i], 2e-6f);
}

TEST(SharedMath, BasisFromForward) {
  Matrix3 m{};
  basis_from_forward(m, {3, 0, 4}); // side (0.8, 0, -0.6), up (0, 1, 0)
  expect_matrix_near(m, {0.8f, 0, -0.6f, 0, 1, 0, 0.6f, 0, 0.8f});
  basis_from_forward(m, {0, -5, 0}); // straight down: side (1, 0, 0)
  expect_matrix_near(m, {1, 0, 0, 0, 0, 1, 0, -1, 0});
}

TEST(SharedMath, Quaternions) {
  Quaternion q{};
  make_quaternion(q, 1, 2, 3, 4);
  EXPECT_EQ(q, (Quaternion{2, 3, 4, 1}));

  Matrix3 m{};
  for (const Quaternion& unit : {Quaternion{1, 0, 0, 0}, Quaternion{2, 0, 0, 0}}) {
    quaternion_to_matrix(unit, m);
    expect_matrix_near(m, identity_matrix3);
  }
  quaternion_to_matrix({0, 0, 0, 0}, m);
  EXPECT_EQ(m, Matrix3{});
  // Python: the formulas for (1, 2, 3, 4), norm 30.
  quaternion_to_matrix({1, 2, 3, 4}, m);
  expect_matrix_near(m, {-0.6666667f, 0.1333333f, 0.7333333f, 0.6666667f, -0.3333333f, 0.6666667f, 0.3333333f,
                         0.9333333f, 0.1333333f});

  // Each branch of the sign choice: the identity and half turns about x, y and z.
  const struct {
    Matrix3 m;
    Quaternion q;
  } branches[] = {
      {identity_matrix3, {4, 0, 0, 0}},
      {{1, 0, 0, 0, -1, 0, 0, 0, -1}, {0, 4, 0, 0}},
      {{-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0, 4, 0}},
      {{-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, 0, 0, 4}},
  };
  for (const auto& b : branches) {
    matrix_to_quaternion(b.m, q);
    EXPECT_EQ(q, b.q);
  }
  // A general rotation survives the round trip.
  Matrix3 rotation{};
  EulerAngles{0.3f, -0.5f, 1.2f}.to_matrix(rotation);
  matrix_to_quaternion(rotation, q);
  quaternion_to_matrix(q, m);
  expect_matrix_near(m, rotation, 1e-5f);

  Quaternion far{-0.9f, 0.1f, 0, 0};
  quaternion_same_hemisphere({1, 0, 0, 0}, far);
  EXPECT_EQ(far, (Quaternion{0.9f, -0.1f, 0, 0}));
  Quaternion near{0.5f, 0.5f, 0, 0};
  quaternion_same_hemisphere({1, 0, 0, 0}, near);
  EXPECT_EQ(near, (Quaternion{0.5f, 0.5f, 0, 0}));

  quaternion_step({1, 0, 0, 0}, {0, 1, 0, 0}, 375.0f, q);
  EXPECT_EQ(q, (Quaternion{0.5f, 0.5f, 0, 0}));
}

TEST(SharedMath, PointsFramesAndExp) {
  Vec3 out{};
  interpolate_by_range({0, 0, 0}, {10, 20, 30}, 2, 6, 3, out);
  EXPECT_EQ(out, (Vec3{2.5f, 5, 7.5f}));
  interpolate_by_range({1, 2, 3}, {10, 20, 30}, 4, 4, 9, out);
  EXPECT_EQ(out, (Vec3{1, 2, 3}));

  to_local_frame(out, {1, 1, 1}, {0, -1, 0, 1, 0, 0, 0, 0, 1}, {2, 3, 4});
  EXPECT_EQ(out, (Vec3{2, -1, 3}));

  car_race_records[3].position = {1, 2, 3};
  EXPECT_EQ(squared_distance_to_car(3, 0, 0, 0), 14.0f);
  EXPECT_EQ(squared_distance_to_car(3, 3, 1, -2), 0.0f);
  car_race_records[3] = {};

  EXPECT_FLOAT_EQ(exp_or_zero(-50.0f), std::exp(-50.0f));
  EXPECT_EQ(exp_or_zero(-50.5f), 0.0f);
  EXPECT_EQ(exp_or_zero(0.0f), 1.0f);
}

TEST(SharedMath, ColourPacking) {
  std::uint32_t packed = 0;
  pack_rgba8(packed, 1.0f, 0.5f, 0.0f, 1.0f);
  EXPECT_EQ(packed, 0xFF0080FFu);
  pack_rgba8(packed, 2.0f, -1.0f, 0.25f, 0.0f); // clamped; 63.75 rounds to 64
  EXPECT_EQ(packed, 0x004000FFu);
  float r = -1, g = -1, b = -1, a = -1;
  unpack_rgba8(0x80FF0000u, r, g, b, a);
  EXPECT_EQ(r, 0.0f);
  EXPECT_EQ(g, 0.0f);
  EXPECT_FLOAT_EQ(b, 1.0f);
  EXPECT_NEAR(a, 0.50196f, 1e-5f);
}

TEST(FixedPointMath, ArctangentTableAndLookup) {
  // Python: round(atan(i / 256) x 65536 / 2 pi).
  const std::pair<std::size_t, std::uint16_t> entries[] = {
      {0, 0}, {1, 41}, {2, 81}, {64, 2555}, {128, 4836}, {192, 6712}, {255, 8172}, {256, 8192}};
  for (const auto& [i, value] : entries) EXPECT_EQ(atan_table[i], value) << "entry " << i;

  EXPECT_EQ(atan_table_lookup(16384), 4836);
  EXPECT_EQ(atan_table_lookup(200), 63); // 41 + 40 x 72 / 128, truncated
  EXPECT_EQ(atan_table_lookup(32767), 8191);
  EXPECT_EQ(atan_table_lookup(0x8000), 8192);
  EXPECT_EQ(atan_table_lookup(0xFFFF), 8192);

  const struct {
    std::int16_t a, b;
    std::uint16_t angle;
  } cases[] = {
      {0, 0, 0},
      {1000, 0, 0},
      {0, 1000, 0x4000},
      {1000, 1000, 0x2000},
      {-1000, 0, 0x8000},
      {0, -1000, 0xC000},
      {-1000, -1000, 0xA000},
      {1000, -1000, 0xE000},
      {-1000, 1000, 0x6000},
      {-32768, 0, 0x8000},
      {-32768, -32768, 0xA000},
      // Python, the same steps; the true angles are 3356.0, 13028.0, 29412.0, 61464.2, 65431.7.
      {3, 1, 3355},
      {1, 3, 13029},
      {-3, 1, 29413},
      {30000, -12345, 61464},
      {100, -1, 65433},
  };
  for (const auto& c : cases) EXPECT_EQ(fixed_atan2(c.a, c.b), c.angle) << c.a << ", " << c.b;
}

TEST(FixedPointMath, IntegerSquareRootAndFixedMatrices) {
  const std::pair<std::uint32_t, std::uint32_t> roots[] = {
      {0, 0},
      {1, 1},
      {3, 1},
      {4, 2},
      {15, 3},
      {16, 4},
      {99, 9},
      {1000000, 1000},
      {2147483648u, 46340},
      {4294836225u, 65535}, // 65535 squared
      {4294967295u, 65536}, // the root 65535.99999 rounds up in the float narrowing
  };
  for (const auto& [value, root] : roots) EXPECT_EQ(integer_sqrt(value), root) << value;

  std::array<std::int32_t, 9> wide{};
  matrix3_from_fixed16({0x4000, 0xC000, 0xFFFF, 0, 1, 0x8000, 0x7FFF, 2, 3}, wide);
  EXPECT_EQ(wide, (std::array<std::int32_t, 9>{0x40000000, -0x40000000, -0x10000, 0, 0x10000, INT32_MIN,
                                               0x7FFF0000, 0x20000, 0x30000}));

  // By hand: 0x4000 << 16 is 2^30, so each term is v x 2^30 / 1.074e9 truncated toward zero.
  std::array<std::int32_t, 3> out{};
  transform_by_fixed_matrix({1000, -2000, 5}, out, {0x4000, 0, 0, 0, 0x4000, 0, 0, 0, 0x4000});
  EXPECT_EQ(out, (std::array<std::int32_t, 3>{999, -1999, 4}));
  transform_by_fixed_matrix({1000, -2000, 5}, out, {0, 0xC000, 0, 0x2D41, 0, 0x2D41, 0, 0, 0x8000});
  EXPECT_EQ(out, (std::array<std::int32_t, 3>{1999, 709, -9}));
}

TEST(SharedMath, NamesAndLinkAddress) {
  EXPECT_TRUE(equals_ignore_case("WAV", "wav"));
  EXPECT_TRUE(equals_ignore_case("", ""));
  EXPECT_FALSE(equals_ignore_case("wav", "wave"));
  EXPECT_FALSE(equals_ignore_case("wav", "wax"));

  store_link_node_address(false, 5);
  EXPECT_EQ(link_node_address, broadcast_node_address);
  store_link_node_address(true, 3);
  EXPECT_EQ(link_node_address, (std::array<std::uint8_t, 6>{'O', 'r', 'v', 'e', 'x', '3'}));
  link_node_address = broadcast_node_address;
}

} // namespace
} // namespace tvl::game
