// The newer game's draw-list registry: registration limits, ordering along the track, marks and
// the lists handed to the renderer.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "game/camera_base.hpp"
#include "game/draw_list_registry.hpp"
#include "game/object_tree.hpp"
#include "neov/track_progress.hpp"

namespace tvl::game {
namespace {

// The track runs along +x from x = 0; anything at negative x is off it.
float distance_along_x(Vec3 p) { return p.x < 0.0f ? neov::off_track_distance : p.x; }

class DrawListRegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    object_tree.reset();
    registry.reset();
    neov::track_distance_function = distance_along_x;
    camera_base_position = {};
    face(1.0f);
  }
  void TearDown() override {
    neov::track_distance_function = nullptr;
    camera_matrix = {};
  }

  // Camera forward along +x (sign 1) or -x (sign -1).
  static void face(float sign) {
    camera_matrix.matrix[8] = sign;
    camera_matrix.matrix[9] = 0.0f;
    camera_matrix.matrix[10] = 0.0f;
  }

  std::int32_t node_at(float x, std::uint32_t flags) {
    return object_tree.create_node(no_asset, Vec3{x, 0, 0}, identity_matrix3, -1, flags, 0);
  }

  std::vector<std::int32_t> objects(const std::vector<ObjectDrawEntry>& items, std::int32_t n) {
    std::vector<std::int32_t> out;
    for (std::int32_t i = 0; i < n; ++i) out.push_back(items[static_cast<std::size_t>(i)].object);
    return out;
  }

  DrawListRegistry registry;
  std::vector<ObjectDrawEntry> out = std::vector<ObjectDrawEntry>(2048);
};

TEST_F(DrawListRegistryTest, FullListsLeaveNodesUnregistered) {
  for (std::int32_t i = 0; i < 512; ++i) ASSERT_EQ(registry.add_object(node_at(0, node_list_a)), i + 1);
  const std::int32_t extra = node_at(0, node_list_a);
  // Nodes without a model never need ordered drawing: mark bit 1 is the result.
  EXPECT_EQ(registry.add_object(extra), 2);
  EXPECT_EQ(object_tree.node(extra).draw_list_slot, -1);

  // Neither list flag, no ordered model and not flagged for the track: not registered, slot kept.
  const std::int32_t plain = node_at(0, 0);
  object_tree.node(plain).draw_list_slot = 7;
  EXPECT_EQ(registry.add_object(plain), 2);
  EXPECT_EQ(object_tree.node(plain).draw_list_slot, 7);
  EXPECT_EQ(registry.track_ordered_count(), 0);

  // Track order off: flagged nodes are not taken either.
  registry.set_track_order_enabled(false);
  EXPECT_EQ(registry.add_object(node_at(0, node_track_ordered)), 2);
  EXPECT_EQ(registry.track_ordered_count(), 0);

  const std::int32_t b = node_at(0, node_list_b);
  EXPECT_EQ(registry.add_object(b), 1);
  EXPECT_EQ(object_tree.node(b).draw_list_slot, 0);
}

TEST_F(DrawListRegistryTest, OrderingSortsByTrackDistanceAndMovesOffTrackNodesToListA) {
  const std::int32_t far = node_at(300, node_track_ordered);
  const std::int32_t off = node_at(-5, node_track_ordered | 0xF8);
  const std::int32_t near = node_at(100, node_track_ordered);
  const std::int32_t parent = node_at(50, 0);
  const std::int32_t child = object_tree.create_node(no_asset, Vec3{-400, 0, 0}, identity_matrix3, parent,
                                                     node_track_ordered | node_ordered_by_parent, 0);
  for (std::int32_t n : {far, off, near, child}) registry.add_object(n);
  ASSERT_EQ(registry.track_ordered_count(), 4);

  registry.order_along_track();
  ASSERT_EQ(registry.track_ordered_count(), 3);
  // The child is placed by its parent's position, so it stays on the track.
  const std::int32_t expected[] = {child, near, far};
  for (std::int32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(registry.track_ordered(k).object, expected[k]);
    EXPECT_EQ(object_tree.node(expected[k]).draw_list_slot, k);
  }
  EXPECT_FLOAT_EQ(registry.track_ordered(1).key, 100.0f);
  EXPECT_EQ(object_tree.node(off).flags, node_list_a);
  EXPECT_EQ(registry.list_a_count(), 1);
  EXPECT_EQ(object_tree.node(off).draw_list_slot, 0);
  // Registration into the track list ends with the ordering.
  EXPECT_EQ(registry.add_object(node_at(10, node_track_ordered)), 2);
}

TEST_F(DrawListRegistryTest, MarksDecideWhoDrawsANode) {
  const std::int32_t opaque = node_at(0, node_list_a);
  const std::int32_t see_through = node_at(0, node_list_a);
  const std::int32_t sorted = node_at(0, node_list_a | node_alternate_list | node_ordered_by_parent);
  const std::int32_t unregistered = node_at(0, node_list_a);
  for (std::int32_t n : {opaque, see_through, sorted}) registry.add_object(n);
  object_tree.node(see_through).translucency = 128;
  object_tree.node(see_through).flags |= 2; // LOD 2 drawn

  registry.clear_visible_marks();
  EXPECT_EQ(registry.collect_list_a(out), 0);
  // An opaque node whose model needs no ordering is left to the renderer.
  EXPECT_EQ(registry.mark_visible(opaque, 5.0f), 0u);
  EXPECT_EQ(registry.mark_visible(unregistered, 5.0f), 0u);
  EXPECT_EQ(registry.mark_visible(see_through, 5.0f), node_list_a | 1u);
  EXPECT_EQ(registry.mark_visible(sorted, 5.0f), node_list_a | 1u);

  ASSERT_EQ(registry.collect_list_a(out), 2);
  EXPECT_EQ(out[0].object, see_through);
  EXPECT_EQ(std::bit_cast<std::int32_t>(out[0].depth), 1);
  EXPECT_EQ(out[0].lod, 2);
  EXPECT_EQ(out[1].object, sorted);

  // A slot that no longer names the node's entry is ignored.
  object_tree.node(unregistered).draw_list_slot = 1;
  EXPECT_EQ(registry.mark_visible(unregistered, 5.0f), 0u);

  registry.clear_visible_marks();
  EXPECT_EQ(registry.collect_list_a(out), 0);
}

TEST_F(DrawListRegistryTest, ListBSplitsByTheSortFlags) {
  const std::int32_t plain = node_at(0, node_list_b);
  const std::int32_t sorted = node_at(0, node_list_b | node_alternate_list | node_ordered_by_parent);
  const std::int32_t hidden = node_at(0, node_list_b);
  for (std::int32_t n : {plain, sorted, hidden}) {
    registry.add_object(n);
    object_tree.node(n).translucency = 100;
  }
  registry.clear_visible_marks();
  registry.mark_visible(plain, 7.0f);
  registry.mark_visible(sorted, 9.0f);
  std::vector<ObjectDrawEntry> second(64);
  const auto [a, b] = registry.collect_list_b(out, second);
  ASSERT_EQ(a, 1);
  ASSERT_EQ(b, 1);
  EXPECT_EQ(out[0].object, plain);
  EXPECT_EQ(out[0].depth, 0.0f);
  EXPECT_EQ(second[0].object, sorted);
  EXPECT_EQ(second[0].depth, 9.0f);
}

TEST_F(DrawListRegistryTest, TrackOrderedListStartsAtTheViewerAndWraps) {
  std::vector<std::int32_t> nodes;
  for (float x : {0.0f, 100.0f, 200.0f, 300.0f, 400.0f}) nodes.push_back(node_at(x, node_track_ordered));
  // The last node draws without depth writes, so it comes in the second pass.
  object_tree.node(nodes[2]).flags |= node_depth_write_off;
  for (std::int32_t n : nodes) registry.add_object(n);
  registry.order_along_track();
  for (std::int32_t n : nodes) object_tree.node(n).translucency = 0;

  const auto collect = [&] {
    registry.clear_visible_marks();
    for (std::int32_t n : nodes) registry.mark_visible(n, 0.0f);
    return objects(out, registry.collect_track_ordered(out));
  };

  struct Case {
    float viewer;
    float facing;
    std::int32_t cursor;
    std::vector<std::int32_t> order; // indices into nodes
  };
  const Case cases[] = {
      // 1000 behind the viewer: the cursor stays, emission walks to smaller distances and wraps.
      {1000, 1, 0, {0, 4, 3, 1, 2}},
      // Everything more than 1000 behind: the cursor moves up to the nearest such entry.
      {2000, 1, 4, {4, 3, 1, 0, 2}},
      // Facing backwards the emission walks to larger distances.
      {2000, -1, 0, {0, 1, 3, 4, 2}},
  };
  for (const Case& c : cases) {
    camera_base_position = {c.viewer, 0, 0};
    face(c.facing);
    std::vector<std::int32_t> expected;
    for (std::int32_t i : c.order) expected.push_back(nodes[static_cast<std::size_t>(i)]);
    EXPECT_EQ(collect(), expected) << "viewer " << c.viewer << " facing " << c.facing;
    EXPECT_EQ(registry.track_cursor(), c.cursor);
    EXPECT_EQ(out[1].depth, 1.0f);
  }
}

} // namespace
} // namespace tvl::game
