// The object-tree walk on the host: culling, level of detail, world matrices and the lists both
// games draw from, over models of a generated asset group.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "assets/asset_test_fixture.hpp"
#include "assets/object_model.hpp"
#include "game/draw_list_registry.hpp"
#include "game/object_draw_lists.hpp"
#include "game/object_tree.hpp"
#include "game/vec3.hpp"
#include "game/race_state.hpp"
#include "render/render_camera.hpp"
#include "render/scene_uniforms.hpp"

namespace tvl {
namespace {

using game::choose_lod;
using game::compute_world_matrix;
using game::is_object_culled;
using game::ObjectDrawLists;
using game::ObjectWalkFrame;

// A 90-degree view both ways: the frustum's side planes are the diagonals x = +-z, y = +-z.
ViewState square_view() {
  ViewState v;
  v.near_plane = 1.0f;
  v.tan_half_horizontal_fov = v.tan_half_vertical_fov = 1.0f;
  v.cos_half_horizontal_fov = v.cos_half_vertical_fov = std::sqrt(0.5f);
  return v;
}

Matrix4 at_position(float x, float y, float z) {
  Matrix4 m = identity_matrix;
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

ObjectModel model_with(std::uint8_t generation, float draw_distance, float radius,
                       std::vector<float> thresholds = {0.0f}) {
  ObjectModel m;
  m.mode = generation;
  m.draw_distance = draw_distance;
  m.radius = radius;
  for (float t : thresholds) {
    ModelPart p;
    p.switch_distance = t;
    p.vertices.resize(3);
    m.parts.push_back(p);
  }
  return m;
}

struct CullCase {
  const char* name;
  std::uint8_t generation;
  float x, y, z;
  float radius;
  std::uint32_t flags;
  std::uint32_t flags2;
  float scale;
  std::uint16_t laps;
  bool culled;
};

void PrintTo(const CullCase& c, std::ostream* os) { *os << c.name; }

class CullTest : public testing::TestWithParam<CullCase> {};

TEST_P(CullTest, DistanceAndFrustum) {
  const CullCase c = GetParam();
  const ObjectModel model = model_with(c.generation, 100.0f, c.radius);
  game::ObjectNode node;
  node.flags = c.flags;
  node.flags2 = c.flags2;
  node.scale = {3.0f, 0.5f, 1.0f};
  game::path_lap_count = c.laps;
  RenderCamera camera(c.scale);
  EXPECT_EQ(is_object_culled(camera.draw_distance_scale, camera.inv_draw_distance_scale_sq, model, node,
                             at_position(c.x, c.y, c.z), square_view()),
            c.culled);
  game::path_lap_count = 0;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CullTest,
    testing::Values(CullCase{"Ahead", 2, 0, 0, 50, 1, 0, 0, 1, 0, false},
                    CullCase{"AtDrawDistance", 2, 0, 0, 100, 1, 0, 0, 1, 0, true},
                    CullCase{"TwiceTheDistanceWithScaleTwo", 2, 0, 0, 199, 1, 0, 0, 2, 0, false},
                    CullCase{"UnscaledDistanceFlag", 2, 0, 0, 150, 1, 0, 0x4, 2, 0, true},
                    CullCase{"OlderInverseSquareScale", 1, 0, 0, 60, 1, 0, 0x10, 2, 0, true},
                    CullCase{"OlderScaledBeforeFirstLap", 1, 0, 0, 150, 1, 0, 0x20, 2, 0, false},
                    CullCase{"OlderUnscaledAfterFirstLap", 1, 0, 0, 150, 1, 0, 0x20, 2, 1, true},
                    CullCase{"BehindNearPlane", 2, 0, 0, 0.5f, 0.4f, 0, 0, 1, 0, true},
                    CullCase{"StraddlesNearPlane", 2, 0, 0, 0.5f, 0.6f, 0, 0, 1, 0, false},
                    CullCase{"LeftOfFrustum", 2, -12, 0, 10, 1, 0, 0, 1, 0, true},
                    CullCase{"RightOfFrustum", 2, 12, 0, 10, 1, 0, 0, 1, 0, true},
                    CullCase{"AboveFrustum", 2, 0, -12, 10, 1, 0, 0, 1, 0, true},
                    CullCase{"BelowFrustum", 2, 0, 12, 10, 1, 0, 0, 1, 0, true},
                    CullCase{"RadiusReachesIn", 2, 11, 0, 10, 1, 0, 0, 1, 0, false},
                    // Scaled by the largest of (3, 0.5, 1) only in the newer format.
                    CullCase{"ScaledRadiusReachesIn", 2, 13, 0, 10, 1, 0x800000, 0, 1, 0, false},
                    CullCase{"OlderFormatRadiusNotScaled", 1, 13, 0, 10, 1, 0x800000, 0, 1, 0, true}),
    [](const testing::TestParamInfo<CullCase>& info) { return std::string(info.param.name); });

TEST(ObjectLod, ThresholdsOfBothFormats) {
  game::ObjectNode node;
  const ObjectModel newer = model_with(2, 1000, 1, {100, 400, 0});
  const ObjectModel older = model_with(1, 1000, 1, {400, 100, 0});
  const ObjectModel no_limit_last = model_with(2, 1000, 1, {100, 400});
  struct Case {
    float n;
    int newer, older, clamped;
  };
  for (const Case c : {Case{50, 0, 2, 0}, Case{100, 0, 1, 0}, Case{101, 1, 1, 1}, Case{400, 1, 0, 1},
                       Case{401, 2, 0, 1}, Case{1e6f, 2, 0, 1}}) {
    EXPECT_EQ(choose_lod(newer, node, c.n, 1.0f), c.newer) << c.n;
    EXPECT_EQ(choose_lod(older, node, c.n, 1.0f), c.older) << c.n;
    // Every threshold passed: the last level, never one past it.
    EXPECT_EQ(choose_lod(no_limit_last, node, c.n, 1.0f), c.clamped) << c.n;
  }
  EXPECT_EQ(choose_lod(model_with(1, 1000, 1, {5}), node, 0.0f, 1.0f), 0);
  EXPECT_EQ(choose_lod(model_with(1, 1000, 1, {}), node, 0.0f, 1.0f), -1);

  // A draw-distance scale of 2 measures LOD distances as d2 / 4, unless flags2 has 0x8.
  RenderCamera camera(2.0f);
  EXPECT_EQ(choose_lod(newer, node, 1600, camera.inv_draw_distance_scale_sq), 1);
  node.flags2 = 0x8;
  EXPECT_EQ(choose_lod(newer, node, 1600, camera.inv_draw_distance_scale_sq), 2);
}

TEST(ObjectWorldMatrix, BillboardsCameraBasisPositionOnlyAndScale) {
  SceneUniforms scene{};
  scene.view = identity_matrix;
  // A camera at (10, 0, 0) turned to look down -x: basis rows x' = (0,0,1), y, z' = (-1,0,0).
  scene.camera = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 10, 0, 0, 1};
  RenderCamera camera(1.0f);
  camera.heading_cos = 0.0f;
  camera.heading_neg_sin = 1.0f;
  const Matrix4 parent = at_position(0, 0, 5);

  game::ObjectNode node;
  node.matrix = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  node.scale = {2, 3, 4};
  const auto world_of = [&](std::uint32_t flags, int generation) {
    node.flags = flags;
    ObjectUniforms u{};
    u.reflection_frame = identity_matrix;
    compute_world_matrix(u, parent, node, camera, scene, generation);
    return u.world;
  };

  // Plain: local x parent.
  EXPECT_EQ(world_of(0, 2), (Matrix4{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 8, 1}));
  // Scaled rows.
  EXPECT_EQ(world_of(0x800000, 2), (Matrix4{0, 2, 0, 0, -3, 0, 0, 0, 0, 0, 4, 0, 1, 2, 8, 1}));
  // Position only: the parent and the rotation are ignored.
  EXPECT_EQ(world_of(0x2000000, 2), at_position(1, 2, 3));
  // Camera basis; the newer format negates rows 0 and 2.
  EXPECT_EQ(world_of(0x100000, 1), (Matrix4{0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 2, 8, 1}));
  EXPECT_EQ(world_of(0x100000, 2), (Matrix4{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 2, 8, 1}));
  // Older upright billboard: rows 0 and 2 turned by the stored heading (c 0, s 1).
  EXPECT_EQ(world_of(0x10000, 1), (Matrix4{0, 0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 1, 2, 8, 1}));
  // Newer upright billboard: faces the camera in the ground plane, node scale on the axes. From
  // (1, 2, 8) the camera lies along (9, -2, -8): (a, b) = (9, -8) / |(9, -8)|.
  const Matrix4 w = world_of(0x10000, 2);
  const float a = 9.0f / std::sqrt(145.0f), b = -8.0f / std::sqrt(145.0f);
  const Matrix4 expected{2 * b, 0, -2 * a, 0, 0, 3, 0, 0, 4 * a, 0, 4 * b, 0, 1, 2, 8, 1};
  for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(w[i], expected[i], 1e-5f) << i;
}

// The walk over a tree of generated models.
class ObjectWalkTest : public test::AssetFolderTest {
protected:
  void SetUp() override {
    AssetFolderTest::SetUp();
    test::RomGroup group;
    group.mode = 1;
    // Object 0: one level. Object 1: an opaque level from 20 units out, a translucent one
    // nearer (the older format lists thresholds from the farthest level). Object 2: a level
    // without enough vertices to draw.
    test::RomObject plain = test::make_triangle_object("PLAIN");
    plain.draw_distance = 100;
    test::RomObject levels = test::make_triangle_object("LEVELS");
    levels.draw_distance = 100;
    levels.parts[0].switch_distance = 20;
    levels.parts.push_back(levels.parts[0]);
    levels.parts[1].flags = 0x3;
    test::RomObject thin = test::make_triangle_object("THIN");
    thin.draw_distance = 100;
    thin.parts[0].vertices.resize(2);
    thin.parts[0].triangles.clear();
    group.objects = {plain, levels, thin};
    write("SCENE", group);
    bank = load_asset_group("SCENE", false);

    view = square_view();
    scene.view = identity_matrix;
    scene.camera = identity_matrix;
    uniforms.resize(game::ObjectTree::capacity);
    tree.reset();
  }

  AssetHandle model(int index) const { return make_asset_handle(bank, index); }

  // Creates node i (the tree hands out indices in order) under parent or in the root chain.
  game::ObjectNode& place(std::int32_t i, AssetHandle handle, float x, float y, float z,
                          std::int32_t parent = -1, std::uint32_t flags = 0) {
    EXPECT_EQ(tree.create_node(handle, {x, y, z}, game::identity_matrix3, parent, flags, 0), i);
    return tree.node(i);
  }

  bool walk(std::uint8_t game) {
    lists.clear_counts();
    const ObjectWalkFrame frame{&scene, &camera, &view, game};
    const ObjectUniformTarget target{reinterpret_cast<std::byte*>(uniforms.data()), sizeof(ObjectUniforms),
                                     uniforms.size()};
    return lists.build(frame, tree.nodes, tree.root, target);
  }

  std::vector<std::int32_t> objects_of(std::size_t n) {
    std::vector<std::int32_t> out;
    for (const ObjectDrawEntry& e : lists.list(n)) out.push_back(e.object);
    return out;
  }

  int bank = -1;
  ViewState view;
  SceneUniforms scene{};
  RenderCamera camera{1.0f};
  std::vector<ObjectUniforms> uniforms;
  game::ObjectTree tree;
  std::vector<game::ObjectNode>& nodes = tree.nodes;
  ObjectDrawLists lists;
};

TEST_F(ObjectWalkTest, EmptyTreeAndNegativeRootGiveNoLists) {
  std::vector<game::ObjectNode> none;
  const ObjectWalkFrame frame{&scene, &camera, &view, 1};
  EXPECT_FALSE(lists.build(frame, none, 0, {}));
  place(0, model(0), 0, 0, 10);
  tree.root = -1;
  EXPECT_FALSE(walk(1));
  EXPECT_EQ(lists.counts, (std::array<std::uint64_t, 6>{}));
}

TEST_F(ObjectWalkTest, OlderGameListsHidingCullingAndFlags) {
  place(0, model(0), 0, 0, 10);                      // opaque: list 0 at depth 0
  place(1, model(0), 0, 0, 12, -1, 0x4000 | 0x2000); // translucent: list 1 by depth
  nodes[1].translucency = 51;
  place(2, model(1), 0, 0, 15, -1, 0x8000);        // translucent level near: list 1
  place(3, model(1), 0, 0, 30, -1, 0x8000 | 0xF8); // opaque level far: list 0
  place(4, model(0), 5, 0, 20, -1, 0x100);         // hidden model, children walked
  place(5, model(0), 1, 0, 0, 4);
  place(6, model(0), 0, 0, 10, -1, 0x200); // hidden branch
  place(7, model(0), 0, 0, 1, 6);
  place(8, model(0), 0, 0, 500);          // beyond its draw distance ...
  place(9, model(0), 0, 0, -490, 8);      // ... but its child is not
  place(10, model(2), 0, 0, 10, -1, 0x7); // too few vertices: subtree hidden
  place(11, model(0), 0, 0, 1, 10);
  nodes[12].flags = 0xF8; // never walked: keeps its bits
  nodes[3].depth_bias = 6.0f;

  ASSERT_TRUE(walk(1));
  EXPECT_EQ(objects_of(0), (std::vector<std::int32_t>{0, 3, 5, 9}));
  EXPECT_EQ(objects_of(1), (std::vector<std::int32_t>{1, 2}));
  for (std::size_t n : {2, 3, 4, 5}) EXPECT_EQ(lists.counts[n], 0u) << n;
  EXPECT_EQ(lists.list(0)[1].depth, 0.0f);
  EXPECT_EQ(lists.list(0)[1].lod, 0);
  EXPECT_EQ(lists.list(1)[0].depth, 144.0f);
  EXPECT_EQ(lists.list(1)[1].lod, 1);

  // Drawn nodes: bit 0x4 and the level in bits 0-1, bits 3-7 cleared; skipped ones lose 0x4.
  EXPECT_EQ(nodes[3].flags, 0x8000u | 0x4);
  EXPECT_EQ(nodes[2].flags & 0x7u, 0x5u);
  EXPECT_EQ(nodes[4].flags & 0x4u, 0u);
  EXPECT_EQ(nodes[6].flags, 0x200u);
  EXPECT_EQ(nodes[7].flags & 0x4u, 0u);
  EXPECT_EQ(nodes[8].flags & 0x4u, 0u);
  // The thin level marks the node drawn but writes nothing else and hides its child.
  EXPECT_EQ(nodes[10].flags, 0x7u);
  EXPECT_EQ(nodes[11].flags & 0x4u, 0u);
  EXPECT_EQ(nodes[12].flags, 0xF8u);

  // A hidden or culled parent still passes its world matrix down.
  EXPECT_EQ(uniforms[5].world, at_position(6, 0, 20));
  EXPECT_EQ(uniforms[9].world, at_position(0, 0, 10));
  // The block of a drawn node.
  const ObjectUniforms& u = uniforms[1];
  EXPECT_EQ(u.world, at_position(0, 0, 12));
  EXPECT_EQ(u.flags, nodes[1].flags);
  EXPECT_FLOAT_EQ(u.opacity, 0.2f);
  EXPECT_EQ(u.texture_selector, -1);
  EXPECT_EQ(u.view_world, identity_matrix);
  EXPECT_EQ(u.reflection_frame, at_position(0, 0, 12));
  // Node 2's level is environment-mapped (flag bit 1): world x view, and its LOD word.
  EXPECT_EQ(uniforms[2].lod_flags, 0x3u);
  EXPECT_EQ(uniforms[2].view_world, at_position(0, 0, 15));
  EXPECT_EQ(uniforms[5].reflection_frame, nodes[4].matrix);
}

TEST_F(ObjectWalkTest, NewerGameSplitsTheWalkBetweenListsThreeAndFour) {
  place(0, model(0), 0, 0, 10);
  place(1, model(0), 0, 0, 20, -1, 0x4000000);
  place(2, model(0), 0, 0, 30, -1, 0x4000).texture_override = 3;
  ASSERT_TRUE(walk(2));
  EXPECT_EQ(objects_of(3), (std::vector<std::int32_t>{0, 2}));
  EXPECT_EQ(objects_of(4), (std::vector<std::int32_t>{1}));
  EXPECT_EQ(lists.list(3)[1].depth, 900.0f);
  EXPECT_EQ(lists.counts[0] + lists.counts[1] + lists.counts[2] + lists.counts[5], 0u);
  EXPECT_EQ(uniforms[2].texture_selector, 0);
}

TEST_F(ObjectWalkTest, NewerGameNodesDrawnThroughTheRegistryAreNotListedTwice) {
  // The registry looks nodes up in the program's tree.
  game::ObjectTree& t = game::object_tree;
  t.reset();
  game::draw_list_registry.reset();
  const auto create = [&](float z, std::uint32_t flags) {
    return t.create_node(model(0), {0, 0, z}, game::identity_matrix3, -1, flags, 0);
  };
  const std::int32_t front = create(10, 0x20000);
  t.set_translucency(front, 128);
  const std::int32_t own_depth = create(20, 0x8000 | 0x4000000 | 0x400000);
  const std::int32_t plain = create(30, 0);
  // Opaque, and its model needs no ordered drawing: the registry hands it back.
  const std::int32_t opaque_front = create(40, 0x20000);
  for (std::int32_t n : {front, own_depth, opaque_front}) game::draw_list_registry.add_object(n);

  game::draw_list_registry.clear_visible_marks();
  const ObjectWalkFrame frame{&scene, &camera, &view, 2};
  const ObjectUniformTarget target{reinterpret_cast<std::byte*>(uniforms.data()), sizeof(ObjectUniforms),
                                   uniforms.size()};
  lists.clear_counts();
  ASSERT_TRUE(lists.build(frame, t.nodes, t.root, target));
  EXPECT_EQ(objects_of(0), (std::vector<std::int32_t>{front}));
  EXPECT_EQ(objects_of(5), (std::vector<std::int32_t>{own_depth}));
  EXPECT_EQ(lists.list(5)[0].depth, 400.0f);
  // What the registry hands back carries what drawing its node reads, as the walk's own entries do.
  for (const std::size_t n : {0, 3, 5}) EXPECT_EQ(lists.list(n)[0].source.model, model(0)) << n;
  EXPECT_EQ(objects_of(3), (std::vector<std::int32_t>{opaque_front, plain}));
  EXPECT_EQ(lists.counts[1] + lists.counts[2] + lists.counts[4], 0u);
  game::draw_list_registry.reset();
  t.reset();
}

TEST_F(ObjectWalkTest, FullListsDropWhatDoesNotFit) {
  for (std::int32_t i = 0; i < 40; ++i) place(i, model(0), 0, 0, 10.0f + float(i), -1, 0x4000000);
  ASSERT_TRUE(walk(2));
  EXPECT_EQ(lists.counts[4], 32u);
  EXPECT_EQ(lists.dropped, 8u);
  EXPECT_EQ(lists.lists[4].size(), 32u);
}

TEST_F(ObjectWalkTest, UnknownLoaderLeavesTheFrame) {
  place(0, make_asset_handle(77, 0), 0, 0, 10);
  test::expect_runtime_error([&] { walk(1); }, "Unable to determine object loader by index 77");
}

} // namespace
} // namespace tvl
