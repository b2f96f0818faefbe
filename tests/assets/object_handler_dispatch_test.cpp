// Creating an object runs the older game's handlers that its record in objects.rom names.
#include <gtest/gtest.h>

#include <vector>

#include "asset_test_fixture.hpp"
#include "game/object_tree.hpp"

namespace tvl {
namespace {

// Checks which handlers run, and in what order, when an object is created. SetUp writes a group
// whose second object names three handler records, loads it and installs a two-entry handler
// table. Each entry is an instance of record_call that appends its own number and its arguments to
// the shared calls vector, which the test then compares.
struct Call {
  int handler;
  AssetHandle object;
  int node;
  std::uint32_t d;
};
std::vector<Call> calls;

template <int N>
void record_call(AssetHandle object, int node, const ObjectHandlerRecord& r) {
  calls.push_back({N, object, node, r.d});
}

class ObjectHandlerDispatchTest : public test::AssetFolderTest {
protected:
  void SetUp() override {
    AssetFolderTest::SetUp();
    // The vector is global, so calls recorded by an earlier test would otherwise still be in it.
    calls.clear();
    game::object_tree.reset();
    test::RomGroup g;
    g.objects.push_back(test::make_triangle_object("PLAIN"));
    test::RomObject with = test::make_triangle_object("WITH");
    // Takes records 1 to 3, with d 101, 102 and 103. The middle one names handler 5, which has no
    // table entry, so two calls remain.
    with.first_handler = 1;
    with.handler_count = 3;
    g.objects.push_back(with);
    // Handlers 0 and 1 exist; 5 lies past the table.
    g.handlers = {{0, 0, 0, 0, 100, 0}, {0, 0, 0, 1, 101, 0}, {0, 0, 0, 5, 102, 0}, {0, 0, 0, 0, 103, 0}};
    write("SCENE", g);
    load_asset_group("SCENE", false);
    const ObjectHandlerFn table[] = {record_call<0>, record_call<1>};
    object_loader_registry().object_handler_table.assign(std::begin(table), std::end(table));
  }
};

TEST_F(ObjectHandlerDispatchTest, RunsTheRecordsHandlersInOrderOnlyInTheOlderGame) {
  const AssetHandle with = make_asset_handle(0, 1);
  active_game = 1;
  const std::int32_t node = game::create_object(with, -1, 0);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].handler, 1);
  EXPECT_EQ(calls[0].d, 101u);
  EXPECT_EQ(calls[0].node, node);
  EXPECT_EQ(calls[0].object, with);
  EXPECT_EQ(calls[1].handler, 0);
  EXPECT_EQ(calls[1].d, 103u);

  calls.clear();
  game::create_object(make_asset_handle(0, 0), -1, 0);
  game::create_object(make_asset_handle(0, -1), -1, 0);
  active_game = 2;
  game::create_object(with, -1, 0);
  EXPECT_TRUE(calls.empty());

  active_game = 1;
  // With no table, every handler number lies past its end, so even the older game calls nothing.
  object_loader_registry().object_handler_table.clear();
  game::create_object(with, -1, 0);
  EXPECT_TRUE(calls.empty());
}

} // namespace
} // namespace tvl
