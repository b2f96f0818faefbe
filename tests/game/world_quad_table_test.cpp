// The world-quad table: free-entry reuse, the end marker and the full table.
#include <gtest/gtest.h>

#include "game/world_quad_table.hpp"

namespace tvl::game {
namespace {

// Fills the shared quad table to its last usable entry, then frees, reuses, hides and reshapes
// entries, clearing the table before and after.
TEST(WorldQuadTableTest, EntriesAreReusedAndTheTableFillsAt127) {
  clear_world_quads();
  const AssetHandle texture = make_asset_handle(1, 2);
  for (std::int32_t i = 0; i < usable_world_quads; ++i) ASSERT_EQ(add_surface_quad(texture, 0.25f, 5), i);
  EXPECT_EQ(world_quad_count, 127);
  EXPECT_EQ(world_quads[127].state, -1);
  const WorldQuad& q = world_quads[5];
  EXPECT_EQ(q.state, 4);
  EXPECT_EQ(q.draw_mode, 5);
  // Opacity is one minus the transparency passed in: 0.25 gives 0.75.
  EXPECT_FLOAT_EQ(q.opacity, 0.75f);
  EXPECT_EQ(q.corners[1], (std::array<float, 3>{-1, 1, 0}));

  free_surface_quad(5);
  // The freed slot 5 is taken again; with no slot left, the next add returns -1.
  EXPECT_EQ(add_surface_quad(texture, 0.0f, 0), 5);
  EXPECT_EQ(add_surface_quad(texture, 0.0f, 0), -1);
  EXPECT_EQ(world_quad_count, 127);

  hide_surface_quad(3);
  EXPECT_EQ(world_quads[3].hidden, 1);
  show_surface_quad(3);
  EXPECT_EQ(world_quads[3].hidden, 0);
  const QuadCorners corners{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}};
  free_surface_quad(3);
  // Setting corners on the freed entry 3 puts it back in use with state 4.
  set_surface_quad_corners(3, corners, 0.5f);
  EXPECT_EQ(world_quads[3].state, 4);
  EXPECT_EQ(world_quads[3].corners, corners);
  set_surface_quad_transparency(3, 1.0f);
  EXPECT_EQ(world_quads[3].opacity, 0.0f);

  clear_world_quads();
  EXPECT_EQ(world_quad_count, 0);
  EXPECT_EQ(world_quads[0].state, -1);
  EXPECT_EQ(add_surface_quad(texture, 0.0f, 0), 0);
  // Entry 1 marks the end once entry 0 is taken.
  EXPECT_EQ(world_quads[1].state, -1);
  clear_world_quads();
}

} // namespace
} // namespace tvl::game
