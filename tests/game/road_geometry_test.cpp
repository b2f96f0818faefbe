// Road-surface geometry against values worked out by hand: grid cells at midpoints, the
// fixed-point polygon test on edges, flat and banked surface frames, and contact forces.
#include "game/road_geometry.hpp"

#include "support/road_file_writer.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace tvl::game {
namespace {

void expect_vec(Vec3 v, Vec3 want, float tolerance = 1e-4f) {
  EXPECT_NEAR(v.x, want.x, tolerance);
  EXPECT_NEAR(v.y, want.y, tolerance);
  EXPECT_NEAR(v.z, want.z, tolerance);
}

TEST(RoadGrid, CellsSplitAtMidpointsAndSearchesClimbBack) {
  // Root over [-4000, 3999]: midpoints -1 (the sum -1 shifted arithmetically). Two levels.
  const RoadBlock b = test::grid_road_block(4000, 2);
  const std::span<const RoadGridNode> grid = b.grid;
  struct Case {
    std::int32_t x, y;
    int root_quadrant;
  };
  for (const Case c : {Case{-1, -1, 1}, Case{-2, -1, 3}, Case{-1, -2, 0}, Case{-2, -2, 2},
                       Case{3999, 3999, 1}, Case{-4000, -4000, 2}}) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    EXPECT_EQ(grid_quadrant(grid[0], c.x, c.y), c.root_quadrant);
    int q = -1;
    const RoadGridNode* cell = locate_grid_cell(grid, &grid[0], c.x, c.y, q);
    // The leaf's bounds hold the point and its child word names a polygon list.
    EXPECT_EQ(cell, &grid[std::size_t(grid[0].child[std::size_t(c.root_quadrant)])]);
    EXPECT_LT(cell->child[std::size_t(q)], 0);
    // From a far cell the search climbs to the root and comes down to the same place.
    const RoadGridNode* far = &grid[std::size_t(grid[0].child[std::size_t(3 - c.root_quadrant)])];
    int q2 = -1;
    EXPECT_EQ(locate_grid_cell(grid, far, c.x, c.y, q2), cell);
    EXPECT_EQ(q2, q);
  }
  // Node 1 covers y [-4000, -2], x [-1, 3999]: midpoints -2001 and 1999.
  int q = -1;
  EXPECT_EQ(descend_grid(grid, &grid[1], 1998, -2001, q), &grid[1]);
  EXPECT_EQ(q, 3);
}

TEST(RoadPolygonTest, EdgesCountAsInsideAndDepthFollowsTheFrame) {
  const RoadBlock flat = test::flat_road_block(2.0f); // square x, y in [-4000, 4000] at z = 80
  struct Case {
    RoadPoint p;
    bool inside;
    std::int32_t depth;
  };
  for (const Case c :
       {Case{{0, 0, 80}, true, 0}, Case{{-4000, -4000, 100}, true, 20}, Case{{4000, 4000, 0}, true, -80},
        Case{{4000, -4000, 80}, true, 0}, Case{{4001, 0, 80}, false, 0}, Case{{0, -4001, 80}, false, 0},
        Case{{-4001, 0, 80}, false, 0}, Case{{0, 4001, 80}, false, 0}}) {
    SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y);
    std::int32_t depth = 12345;
    EXPECT_EQ(polygon_depth(flat.vertices, flat.vertex_words, c.p, flat.polygons[0], depth), c.inside);
    if (c.inside) {
      EXPECT_EQ(depth, c.depth);
    }
  }
  // The banked polygon's fixed frame: d = (400, 520, -340) from the origin (0, -320, 240) gives
  // u = 400, v = trunc(10157840 / 16384) = 619 and depth trunc(655220 / 16384) = 39.
  const RoadBlock bank = test::banked_road_block();
  std::int32_t depth = 0;
  EXPECT_TRUE(polygon_depth(bank.vertices, bank.vertex_words, {400, 200, -100}, bank.polygons[0], depth));
  EXPECT_EQ(depth, 39);
  // v beyond 800 lies past the outline's far edge.
  EXPECT_FALSE(polygon_depth(bank.vertices, bank.vertex_words, {400, 500, -300}, bank.polygons[0], depth));
}

TEST(RoadSurfaces, FlatAndBankedFramesAtChosenPoints) {
  const RoadBlock flat = test::flat_road_block(2.0f);
  Vec3 offset;
  Matrix3 frame{};
  flat_surface(flat.vertices, flat.vertex_words, flat.polygons[0], {10.0f, -20.0f, 1.5f}, offset, frame);
  expect_vec(offset, {110.0f, 80.0f, -0.5f});
  EXPECT_EQ(frame, identity_matrix3);

  RoadBlock bank = test::banked_road_block();
  // Above x = 10, lateral 5: t = 0.75, s = 0.2, surface point (10, 4, -3).
  road_polygon_surface(bank, bank.polygons[0], {10.0f, 5.0f, -2.5f}, offset, frame);
  expect_vec(offset, {0.0f, 0.5f, 1.0f});
  expect_vec(matrix_column(frame, 0), {1.0f, 0.0f, 0.0f});
  expect_vec(matrix_column(frame, 1), {0.0f, 0.8f, -0.6f});
  expect_vec(matrix_column(frame, 2), {0.0f, 0.6f, 0.8f});
  // Left of the centre line the (negative) left half-width applies: t = 0.25, surface point
  // (10, -4, 3).
  banked_surface(bank, bank.polygons[0].outline, {10.0f, -5.0f, 1.0f}, offset, frame);
  expect_vec(offset, {0.0f, 0.4f, -2.2f});

  // A crown of 0.1 at both edges: c = 50 (0.1 s - 0.1 s^2) = 0.8 at s = 0.2 lifts the surface
  // along the depth axis.
  for (RoadSection& s : bank.sections) s.left_crown = s.right_crown = 0.1f;
  banked_surface(bank, bank.polygons[0].outline, {10.0f, 5.0f, -2.5f}, offset, frame);
  expect_vec(offset, {0.0f, 0.5f, 0.2f});

  // From the last section the stretch runs to the wrap section: S at x = 50, N at x = 0, so at
  // x = 60 (s = 0.2) the surface point is (40, 4, -3).
  for (RoadSection& s : bank.sections) s.left_crown = s.right_crown = 0.0f;
  bank.vertex_words[5] = 1;
  banked_surface(bank, bank.polygons[0].outline, {60.0f, 5.0f, -2.5f}, offset, frame);
  expect_vec(offset, {20.0f, 0.5f, 1.0f});
}

TEST(RoadForces, SoftSurfaceAndContactForce) {
  struct Soft {
    float depth, vn, want;
  };
  for (const Soft c : {Soft{0.5f, 1.0f, -6.0f}, Soft{0.0f, 0.0f, -4000.0f}, Soft{-0.25f, -1.0f, 0.0f},
                       Soft{0.1f, -3.0f, 0.0f}, Soft{0.25f, 0.5f, -9000.0f}}) {
    SCOPED_TRACE(c.depth);
    EXPECT_FLOAT_EQ(soft_surface_force(2.0f, 3.0f, c.depth, c.vn), c.want);
  }
  const ContactCoefficients k{100.0f, 1000.0f, 2.0f};
  // Sliding at (3, 4) while sinking at 1: friction 100 x 0.75 x -1.5 along -(3, 4) / 5, spring
  // 2 x (-2 - 1) x 1000 x 0.25.
  expect_vec(surface_contact_force(k, identity_matrix3, 0.5f, {3.0f, 4.0f, 1.0f}, false, identity_matrix3),
             {-67.5f, -90.0f, -1500.0f});
  // Just above the surface: a fixed push of A x -0.25.
  expect_vec(surface_contact_force(k, identity_matrix3, -0.1f, {3.0f, 4.0f, 1.0f}, false, identity_matrix3),
             {-13.5f, -18.0f, -25.0f});
  // Soft: the soft force replaces the spring.
  expect_vec(surface_contact_force(k, identity_matrix3, 0.5f, {0.0f, 0.0f, 1.0f}, true, identity_matrix3),
             {0.0f, 0.0f, -2000.0f});
  // The spring is clamped, and the force turns into body axes (body x along world y).
  const Matrix3 body{0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  expect_vec(
      surface_contact_force({100.0f, 1e9f, 1.0f}, identity_matrix3, 0.5f, {3.0f, 4.0f, 1.0f}, false, body),
      {-90.0f, 67.5f, -1e6f});
}

} // namespace
} // namespace tvl::game
