// Game objects over a loaded asset group: the older game's object handlers, and the newer game's
// registration of models that need ordered drawing.
#include <gtest/gtest.h>

#include <vector>

#include "asset_test_fixture.hpp"
#include "game/draw_list_registry.hpp"
#include "game/object_tree.hpp"

namespace tvl {
namespace {

struct Call {
  int handler;
  AssetHandle object;
  int node;
  std::uint32_t d;
};
// Shared by the handlers, which are plain functions in a table and have no test object to write
// to. SetUp empties it, so a test sees no calls left by the one before.
std::vector<Call> calls;

// N is fixed per instantiation, so each table slot leaves its own number in the log and shows
// which slot was run.
template <int N>
void record_call(AssetHandle object, int node, const ObjectHandlerRecord& r) {
  calls.push_back({N, object, node, r.d});
}

class ObjectHandlerDispatchTest : public test::AssetFolderTest {
protected:
  void SetUp() override {
    // The base unloads every group first; the tests' handles then rely on SCENE being loader 0.
    AssetFolderTest::SetUp();
    calls.clear();
    game::object_tree.reset();
    test::RomGroup g;
    g.objects.push_back(test::make_triangle_object("PLAIN"));
    test::RomObject with = test::make_triangle_object("WITH");
    // Records 1 to 3 of the group's four belong to this object. Record 0, with 100, lies outside
    // the range and must not turn up in the log.
    with.first_handler = 1;
    with.handler_count = 3;
    g.objects.push_back(with);
    test::RomObject ordered = test::make_triangle_object("ORDERED");
    ordered.parts[0].flags = 1;
    g.objects.push_back(ordered);
    // Handlers 0 and 1 exist; 5 lies past the table.
    g.handlers = {{0, 0, 0, 0, 100, 0}, {0, 0, 0, 1, 101, 0}, {0, 0, 0, 5, 102, 0}, {0, 0, 0, 0, 103, 0}};
    test::RomTexture t;
    t.name = "TX";
    t.width = 2;
    t.height = 2;
    t.texels = {10, 20, 30, 40};
    g.textures.push_back(t);
    write("SCENE", g);
    load_asset_group("SCENE", true);
    const ObjectHandlerFn table[] = {record_call<0>, record_call<1>};
    // The registry takes copies of the pointers, so the local array may end with SetUp.
    object_loader_registry().object_handler_table.assign(std::begin(table), std::end(table));
  }
};

TEST_F(ObjectHandlerDispatchTest, RunsTheRecordsHandlersInOrderOnlyInTheOlderGame) {
  const AssetHandle with = make_asset_handle(0, 1);
  active_game = 1;
  const std::int32_t node = game::create_object(with, -1, 0);
  // Three records give two calls: 101 runs handler 1, 102 names handler 5 of a table of two and is
  // passed over, and 103 still runs handler 0 after it.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].handler, 1);
  EXPECT_EQ(calls[0].d, 101u);
  EXPECT_EQ(calls[0].node, node);
  EXPECT_EQ(calls[0].object, with);
  EXPECT_EQ(calls[1].handler, 0);
  EXPECT_EQ(calls[1].d, 103u);

  calls.clear();
  // Neither a model without handler records nor a handle with object index -1 calls anything.
  game::create_object(make_asset_handle(0, 0), -1, 0);
  game::create_object(make_asset_handle(0, -1), -1, 0);
  active_game = 2;
  game::create_object(with, -1, 0);
  EXPECT_TRUE(calls.empty());

  active_game = 1;
  // With no table, even records that named valid handlers before lie past its end.
  object_loader_registry().object_handler_table.clear();
  game::create_object(with, -1, 0);
  EXPECT_TRUE(calls.empty());
}

TEST_F(ObjectHandlerDispatchTest, ModelsThatNeedOrderingJoinTheTrackList) {
  active_game = 2;
  game::DrawListRegistry registry;
  registry.reset();
  const std::int32_t ordered = game::create_object(make_asset_handle(0, 2), -1, 0);
  const std::int32_t plain = game::create_object(make_asset_handle(0, 0), -1, 0);
  const std::int32_t front = game::create_object(make_asset_handle(0, 2), -1, game::node_list_a);
  EXPECT_EQ(registry.add_object(ordered), 1);
  EXPECT_NE(game::object_tree.node(ordered).flags & game::node_track_ordered, 0u);
  EXPECT_EQ(registry.add_object(plain), 2);
  // Still one after two additions: the plain model was registered without joining the ordered
  // ones.
  EXPECT_EQ(registry.track_ordered_count(), 1);
  // An ordered model's entry is never skipped by the opaque shortcut.
  EXPECT_EQ(registry.add_object(front), 1);
  registry.clear_visible_marks();
  // The result holds the list bit the node was created with as well as the 1.
  EXPECT_EQ(registry.mark_visible(front, 1.0f), game::node_list_a | 1u);
}

} // namespace
} // namespace tvl
