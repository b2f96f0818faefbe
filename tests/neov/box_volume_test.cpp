// The oriented box: set-up from a placement, the face test with its margin band, scaled boxes and
// the axis conventions, against values worked by hand.
#include "neov/box_volume.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tvl::neov {
namespace {

using game::Vec3;

void expect_vec_near(Vec3 actual, Vec3 expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

BoxVolume plain_box(Vec3 centre, Vec3 half_extents) {
  BoxVolume box;
  box.init(nullptr, BoxVolume::car_convention);
  box.centre = centre;
  box.half_extents = half_extents;
  return box;
}

TEST(BoxVolume, InitNormalisesRowsIntoTheScale) {
  BoxTransform t{{2.0f, 0.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0000001f}, {1.0f, 2.0f, 3.0f}};
  BoxVolume box;
  box.init(&t, BoxVolume::file_convention);
  EXPECT_EQ(box.flags, BoxVolume::identity_axes | BoxVolume::scaled);
  EXPECT_EQ(box.tag, BoxVolume::file_convention);
  expect_vec_near(box.scale, {2.0f, 3.0f, 1.0f}, 0.0f);
  expect_vec_near(box.inverse_scale, {0.5f, 1.0f / 3.0f, 1.0f}, 0.0f);
  expect_vec_near(box.centre, {1.0f, 2.0f, 3.0f}, 0.0f);

  // Unit rows of a turned box: no scale, no identity.
  const float c = std::sqrt(0.5f);
  BoxTransform turned{{c, c, 0.0f, -c, c, 0.0f, 0.0f, 0.0f, 1.0f}, {}};
  box.init(&turned, BoxVolume::world_convention);
  EXPECT_EQ(box.flags, 0u);
  EXPECT_FALSE(box.axes_are_identity());
}

TEST(BoxVolume, NearestFaceNormalAndDepth) {
  const BoxVolume box = plain_box({10.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 3.0f});
  struct Case {
    Vec3 point;
    bool found;
    Vec3 normal;
    float depth;
  };
  const Case cases[] = {
      // Nearest the +z face: 3.5 to it against 4 to the x faces.
      {{10.0f, 0.0f, 2.5f}, true, {0.0f, 0.0f, -1.0f}, 0.5f},
      // In the margin band below -z: negative depth.
      {{10.0f, 0.0f, -4.0f}, true, {0.0f, 0.0f, 1.0f}, -1.0f},
      // Nearer the -x face than the +x face.
      {{9.5f, 0.0f, 0.0f}, true, {1.0f, 0.0f, 0.0f}, 0.5f},
      // Exactly on the outer +z face is inside; that face is at distance 0 and does not count, so
      // the -z face answers with its depth capped at the margin.
      {{10.0f, 0.0f, 6.0f}, true, {0.0f, 0.0f, 1.0f}, 3.0f},
      {{10.0f, 0.0f, 6.001f}, false, {}, 0.0f},
      // Beyond two faces at once, whichever two: no candidate face.
      {{11.5f, 2.5f, 0.0f}, false, {}, 0.0f},
      {{11.5f, 0.0f, 3.5f}, false, {}, 0.0f},
      {{10.0f, 2.5f, 3.5f}, false, {}, 0.0f},
  };
  for (const Case& c : cases) {
    Vec3 local;
    Vec3 normal;
    float depth = 0.0f;
    ASSERT_EQ(box.surface_at(3.0f, c.point, &local, &normal, &depth), c.found)
        << c.point.x << " " << c.point.y << " " << c.point.z;
    if (!c.found) continue;
    expect_vec_near(local, c.point - box.centre);
    expect_vec_near(normal, c.normal);
    EXPECT_NEAR(depth, c.depth, 1e-5f);
  }
  // Without outputs only the extents count.
  EXPECT_TRUE(box.surface_at(3.0f, {11.5f, 2.5f, 0.0f}, nullptr, nullptr, nullptr));
  EXPECT_TRUE(box.contains_point({11.0f, -2.0f, 3.0f}));
  EXPECT_FALSE(box.contains_point({11.01f, 0.0f, 0.0f}));
  EXPECT_FALSE(box.contains_point({std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f}));
}

TEST(BoxVolume, ScaledBoxWorksInLocalUnitsAndReportsWorldDepth) {
  BoxTransform t{{2.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}, {}};
  BoxVolume box;
  box.init(&t, BoxVolume::car_convention);
  box.half_extents = {1.0f, 1.0f, 1.0f};
  // The box spans -2..2 along x; -1.5 lies 0.5 inside the -x face.
  Vec3 local;
  Vec3 normal;
  float depth = 0.0f;
  ASSERT_TRUE(box.surface_at(3.0f, {-1.5f, 0.0f, 0.0f}, &local, &normal, &depth));
  expect_vec_near(local, {-0.75f, 0.0f, 0.0f});
  expect_vec_near(normal, {1.0f, 0.0f, 0.0f});
  EXPECT_NEAR(depth, 0.5f, 1e-6f);
  // The margin is in world units too: 3 beyond the face at 2 is still in.
  EXPECT_TRUE(box.surface_at(3.0f, {4.99f, 0.0f, 0.0f}, nullptr, nullptr, nullptr));
  EXPECT_FALSE(box.surface_at(3.0f, {5.01f, 0.0f, 0.0f}, nullptr, nullptr, nullptr));
  expect_vec_near(box.to_world({1.0f, 1.0f, 1.0f}), {2.0f, 1.0f, 1.0f});
  // Bit 2 keeps the scale out of the test.
  box.flags |= BoxVolume::scale_not_applied;
  EXPECT_FALSE(box.contains_point({1.5f, 0.0f, 0.0f}));
  expect_vec_near(box.to_world({1.0f, 1.0f, 1.0f}), {1.0f, 1.0f, 1.0f});
}

TEST(BoxVolume, ZeroLengthAxisHoldsNothing) {
  BoxTransform t{{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}, {}};
  BoxVolume box;
  box.init(&t, BoxVolume::car_convention);
  box.half_extents = {5.0f, 5.0f, 5.0f};
  EXPECT_EQ(box.scale.y, 0.0f);
  EXPECT_FALSE(box.contains_point({0.0f, 0.0f, 0.0f}));
}

TEST(BoxVolume, ConventionsPermuteAxesAndKeepTheBoxTest) {
  const float c = std::sqrt(0.5f);
  BoxTransform t{{c, c, 0.0f, -c, c, 0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 2.0f, 3.0f}};
  BoxVolume world;
  world.init(&t, BoxVolume::world_convention);
  world.half_extents = {1.0f, 2.0f, 3.0f};
  world.offset = {0.5f, -0.25f, 0.125f};
  world.set_scale({1.0f, 2.0f, 4.0f});

  BoxVolume car;
  world.convert(car, BoxVolume::car_convention);
  EXPECT_EQ(car.tag, BoxVolume::car_convention);
  expect_vec_near(car.centre, {3.0f, 1.0f, -2.0f}, 0.0f);
  expect_vec_near(car.offset, {0.125f, 0.5f, 0.25f}, 0.0f);
  expect_vec_near(car.half_extents, {3.0f, 1.0f, 2.0f}, 0.0f);
  expect_vec_near(car.scale, {4.0f, 1.0f, 2.0f}, 0.0f);

  // A point in world convention (x, y, z) is (z, x, -y) in the car's: the same inside or out.
  const auto to_car = [](Vec3 p) { return Vec3{p.z, p.x, -p.y}; };
  for (float x = -6.0f; x <= 8.0f; x += 0.75f) {
    for (float y = -6.0f; y <= 10.0f; y += 0.75f) {
      for (float z = -12.0f; z <= 18.0f; z += 1.5f) {
        ASSERT_EQ(world.contains_point({x, y, z}), car.contains_point(to_car({x, y, z}))) << x << y << z;
      }
    }
  }

  BoxVolume back = car;
  back.to_convention0();
  expect_vec_near(back.centre, world.centre, 0.0f);
  for (int i = 0; i < 3; ++i) expect_vec_near(back.axes[i], world.axes[i], 0.0f);

  // The file's convention swaps y and z.
  BoxVolume file = plain_box({1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f});
  file.tag = BoxVolume::file_convention;
  file.to_convention0();
  expect_vec_near(file.centre, {1.0f, 3.0f, 2.0f}, 0.0f);
  expect_vec_near(file.half_extents, {4.0f, 6.0f, 5.0f}, 0.0f);
  // Unknown tags copy unchanged.
  BoxVolume odd = plain_box({1.0f, 2.0f, 3.0f}, {});
  odd.tag = 7;
  BoxVolume out;
  odd.convert(out, BoxVolume::car_convention);
  EXPECT_EQ(out.tag, 7);
  expect_vec_near(out.centre, odd.centre, 0.0f);
}

} // namespace
} // namespace tvl::neov
