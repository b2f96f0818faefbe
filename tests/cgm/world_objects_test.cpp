// The older game's world: worlds.rom objects placed in the object tree with the older game's flag,
// the track's template tags and the first object as the world's root; the road header copied into
// the race state; damaged files refused with nothing made.
#include "cgm/world_objects.hpp"

#include "assets/asset_test_fixture.hpp"
#include "game/object_tree.hpp"
#include "game/road_data.hpp"
#include "support/road_file_writer.hpp"
#include "support/world_file_writer.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace tvl::cgm {
namespace {

using test::WorldRecordSpec;

class CgmWorldTest : public test::AssetFolderTest {
protected:
  void SetUp() override {
    test::AssetFolderTest::SetUp();
    // The older game's world reads its own files whichever game is active.
    active_game = 2;
    game::object_tree.reset();
    test::write_model_group(dir_.path(), "TRACKS/TRACK1", {"TEMPL1051", "ROCK"}, 1);
    ASSERT_EQ(load_asset_group("TRACKS/TRACK1", false), 0);
  }
  void TearDown() override {
    game::object_tree.reset();
    game::reset_node_pool();
    game::world_root_object = -1;
    game::world_data_size = 0;
    test::AssetFolderTest::TearDown();
  }
  void write_world(std::string_view folder, const std::vector<WorldRecordSpec>& records) {
    test::write_worlds_rom(dir_.path(), folder, test::build_worlds_rom(records));
  }
};

TEST_F(CgmWorldTest, FirstObjectBecomesTheRootAndTemplatesGetTheirTrackTag) {
  const std::vector<WorldRecordSpec> world{
      {.name = "TEMPL1051",
       .position = {4.0f, 5.0f, 6.0f},
       .flags = 0x4,
       .next_sibling = 2,
       .first_child = 1},
      {.name = "ROCK", .flags = 0x8000},
      {.name = "MISSING", .flags = 0x1},
  };
  write_world("TRACKS/TRACK1", world);
  // The road header's section range reaches the race state once the world is read.
  RoadBlock road = test::banked_road_block();
  road.header.wrap_section = 1;
  const test::RoadBytes bytes = test::road_block_bytes(road);
  std::istringstream in(std::string(bytes.begin(), bytes.end()), std::ios::binary);
  game::read_road_data(in, 1);
  game::road_section_range = {9, 9, 9};

  load_worlds_cgm(store_, 0, "TRACKS/TRACK1");
  const std::int32_t templ = game::world_root_object;
  ASSERT_GE(templ, 0);
  EXPECT_EQ(game::object_tree.root, templ);
  const game::ObjectNode& t = game::object_tree.node(templ);
  EXPECT_EQ(t.parent, -1);
  EXPECT_EQ(t.flags, 0x8004u);
  EXPECT_EQ(t.flags2, 32u);
  EXPECT_EQ(t.matrix[12], 4.0f);
  const std::int32_t rock = game::object_tree.first_child(templ);
  ASSERT_GE(rock, 0);
  EXPECT_EQ(game::object_tree.node(rock).flags, 0x8000u);
  EXPECT_EQ(game::object_tree.node(rock).flags2, 0u);
  const std::int32_t missing = game::object_tree.next_sibling(templ);
  ASSERT_GE(missing, 0);
  EXPECT_EQ(game::object_tree.node(missing).parent, -1);
  EXPECT_EQ(game::object_tree.node(missing).flags, 0x8001u | game::node_model_hidden);
  EXPECT_EQ(game::road_section_range.first, 0);
  EXPECT_EQ(game::road_section_range.last, 1);
  EXPECT_EQ(game::road_section_range.wrap, 1);

  // The second track has no tag for the name.
  game::object_tree.reset();
  write_world("TRACKS/TRACK2", world);
  load_worlds_cgm(store_, 1, "TRACKS/TRACK2");
  EXPECT_EQ(game::object_tree.node(game::world_root_object).flags2, 0u);
  // Neither has a track beyond the table.
  game::object_tree.reset();
  load_worlds_cgm(store_, 40, "TRACKS/TRACK2");
  EXPECT_EQ(game::object_tree.node(game::world_root_object).flags2, 0u);
}

TEST_F(CgmWorldTest, DamagedWorldMakesNothingAndLeavesNoWorld) {
  write_world("TRACKS/TRACK1", {{.name = "ROCK", .next_sibling = 1}, {.name = "TEMPL1051"}});
  load_worlds_cgm(store_, 0, "TRACKS/TRACK1");
  EXPECT_GE(game::world_root_object, 0);
  const std::size_t free_before = game::object_tree.free_count();

  // A record that is its own next sibling.
  write_world("TRACKS/TRACK3",
              {{.name = "ROCK", .next_sibling = 1}, {.name = "TEMPL1051", .next_sibling = 1}});
  test::expect_runtime_error([this] { load_worlds_cgm(store_, 2, "TRACKS/TRACK3"); },
                             "TRACKS/TRACK3/worlds.rom: Invalid world data");
  EXPECT_EQ(game::object_tree.free_count(), free_before);
  EXPECT_EQ(game::world_root_object, -1);
  EXPECT_EQ(game::world_data_size, 0u);
}

} // namespace
} // namespace tvl::cgm
