// The newer game's world: worlds.rom objects under an empty root, world flags widened by name and
// orientation and mapped to object-tree flags, template tags, draw-list registration, and damaged
// or oversized worlds refused before anything is made.
#include "neov/world_objects.hpp"

#include "assets/asset_test_fixture.hpp"
#include "game/draw_list_registry.hpp"
#include "game/finish_lines.hpp"
#include "game/object_tree.hpp"
#include "neov/effect_events.hpp"
#include "support/asset_rom_writer.hpp"
#include "support/world_file_writer.hpp"

#include <gtest/gtest.h>

namespace tvl::neov {
namespace {

using game::Matrix3;
using tvl::test::WorldRecordSpec;

// A quarter turn about z. Whatever uses it cannot pick up the 0x10 that an identity orientation
// adds, so its expected flags come from the name and the given flags alone.
constexpr Matrix3 turned{0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

// The result is the given flags, plus the bits of the name's prefix, plus 0x10 for an identity
// orientation. LP_LAMP shows all three: 0x1, 0x4000080 for LP_ and 0x10 make 0x4000091. The
// underscore is part of the prefix: plain LP gets just the 0x10 of its orientation, while FF_
// counts with nothing after it.
TEST(NeovWorldFlags, NamePrefixAndIdentityOrientation) {
  struct Case {
    const char* name;
    Matrix3 orientation;
    std::uint32_t flags;
    std::uint32_t expected;
  };
  // One element off by 1e-7 is enough to lose the 0x10, so a nearly identity matrix must not be
  // rounded to identity.
  const Matrix3 nearly{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1e-7f, 0.0f, 0.0f, 1.0f};
  const Case cases[] = {
      {"LP_LAMP", game::identity_matrix3, 0x1, 0x4000091},
      {"FF_", turned, 0x0, 0x2000000},
      {"AF_SIGN", turned, 0x4, 0x20004},
      {"AL_X", turned, 0x0, 0x80000},
      {"PL_LAMP", turned, 0x0, 0x0},
      {"LP", game::identity_matrix3, 0x0, 0x10},
      {"ROCK", nearly, 0x0, 0x0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(derived_world_flags(c.name, c.orientation, c.flags), c.expected) << c.name;
}

// The two flag words use the same bit values for different things: world 0x10 becomes object
// 0x2000000, while world 0x2000000 becomes object 0x10000. Translating in place could therefore
// map a bit twice. The pairs ending in 0x0 are world bits that must vanish.
TEST(NeovWorldFlags, EachWorldBitMapsToItsObjectFlag) {
  const std::pair<std::uint32_t, std::uint32_t> pairs[] = {
      {0x2, 0x100},      {0x4, 0x400000},      {0x8, 0x800000},       {0x10, 0x2000000},
      {0x20, 0x200},     {0x40, 0x400},        {0x80, 0x800},         {0x100, 0x1000},
      {0x200, 0x2000},   {0x400, 0x4000},      {0x800, 0x1000000},    {0x20000, 0x20000},
      {0x80000, 0x8000}, {0x2000000, 0x10000}, {0x4000000, 0x100000}, {0x8000000, 0x4000000},
      {0x1, 0x0},        {0x1000, 0x0},        {0x40000, 0x0},        {0x80000000, 0x0},
  };
  std::uint32_t all_world = 0, all_object = 0;
  for (const auto& [world, object] : pairs) {
    EXPECT_EQ(object_flags_of_world_flags(world), object) << std::hex << world;
    all_world |= world;
    all_object |= object;
  }
  // All bits at once must give the union of the single results, so no bit may suppress or alter
  // another's mapping.
  EXPECT_EQ(object_flags_of_world_flags(all_world), all_object);
}

class NeovWorldTest : public tvl::test::AssetFolderTest {
protected:
  // The models are loaded before any world, since nodes are expected to have their models as soon
  // as the world is built. AF_GHOST is not in this group, which is why its node ends up without
  // one.
  void SetUp() override {
    tvl::test::AssetFolderTest::SetUp();
    active_game = 2;
    game::object_tree.reset();
    game::draw_list_registry.reset();
    tvl::test::write_model_group(dir_.path(), "TRACKS/TRACK1", {"LP_LAMP", "AF_SIGN", "G30579"}, 2);
    ASSERT_EQ(load_asset_group("TRACKS/TRACK1", false), 0);
  }
  // These are globals that outlive the fixture. The damaged-world test compares the root with -1
  // and the size with 0, so neither may carry over from a world an earlier test loaded.
  void TearDown() override {
    game::object_tree.reset();
    game::draw_list_registry.reset();
    game::world_root_object = -1;
    game::world_data_size = 0;
    tvl::test::AssetFolderTest::TearDown();
  }
  void write_world(const std::vector<WorldRecordSpec>& records) {
    tvl::test::write_worlds_rom(dir_.path(), "TRACKS/TRACK1",
                                tvl::test::build_worlds_rom(records, {"SKY", "TEMP"}));
  }
};

TEST_F(NeovWorldTest, ObjectsGoUnderAnEmptyRootWithMappedFlagsTagsAndDrawLists) {
  // Links are indices into this list, and a record without one ends its chain. Under the root come
  // record 0 and its sibling, record 3; under record 0 come records 1 and 2.
  write_world({
      {.name = "LP_LAMP", .position = {1.0f, 2.0f, 3.0f}, .flags = 0x1, .next_sibling = 3, .first_child = 1},
      {.name = "AF_SIGN", .orientation = turned, .flags = 0x2, .next_sibling = 2},
      {.name = "AF_GHOST", .orientation = turned},
      {.name = "G30579", .orientation = turned, .flags = 0x800},
  });
  const std::size_t free_before = game::object_tree.free_count();
  load_worlds_neov(store_, 0, "TRACKS/TRACK1");
  // Four records and the root take five nodes.
  EXPECT_EQ(game::object_tree.free_count(), free_before - 5);

  const std::int32_t root = game::world_root_object;
  ASSERT_GE(root, 0);
  const game::ObjectNode& root_node = game::object_tree.node(root);
  EXPECT_FALSE(asset_handle_valid(root_node.model));
  // The root may or may not carry the hidden flag; no other flag is allowed on it.
  EXPECT_EQ(root_node.flags & ~game::node_model_hidden, 0u);

  const std::int32_t lamp = game::object_tree.first_child(root);
  const std::int32_t templ = game::object_tree.next_sibling(lamp);
  const std::int32_t sign = game::object_tree.first_child(lamp);
  const std::int32_t ghost = game::object_tree.next_sibling(sign);
  ASSERT_GE(lamp, 0);
  ASSERT_GE(templ, 0);
  ASSERT_GE(sign, 0);
  ASSERT_GE(ghost, 0);
  const game::ObjectNode& l = game::object_tree.node(lamp);
  EXPECT_TRUE(asset_handle_valid(l.model));
  // 0x4000091: 0x10 billboard, 0x80 depth write off, 0x4000000 camera-aligned; 0x1 is dropped.
  EXPECT_EQ(l.flags, 0x2000000u | 0x800u | 0x100000u);
  EXPECT_EQ(l.flags2, 0u);
  // The record's position lands in elements 12 to 14, the translation part of the node's
  // 16-element matrix.
  EXPECT_EQ(l.matrix[12], 1.0f);
  EXPECT_EQ(l.matrix[13], 2.0f);
  EXPECT_EQ(l.matrix[14], 3.0f);
  // The AF_ prefix widens the record's 0x2 to 0x20002, which maps to 0x20000 and 0x100.
  EXPECT_EQ(game::object_tree.node(sign).flags, 0x20000u | 0x100u);
  // No model: hidden, and not in the draw lists even with the list-A prefix.
  EXPECT_FALSE(asset_handle_valid(game::object_tree.node(ghost).model));
  EXPECT_EQ(game::object_tree.node(ghost).flags, 0x20000u | game::node_model_hidden);
  EXPECT_EQ(game::object_tree.node(templ).flags, 0x1000000u);
  // The tag comes from the name G30579 together with the track index 0 given to the load; the end
  // of this test loads the same name with index 1 and expects 0.
  EXPECT_EQ(game::object_tree.node(templ).flags2, 4u);

  ASSERT_EQ(game::draw_list_registry.list_a_count(), 1);
  EXPECT_EQ(game::draw_list_registry.list_a(0).object, sign);
  EXPECT_EQ(game::object_tree.node(ghost).draw_list_slot, -1);

  // On another track the same name has no tag.
  game::object_tree.reset();
  // Registry entries hold node indices, so they mean nothing once the tree is reset and both are
  // emptied together.
  game::draw_list_registry.reset();
  tvl::test::write_worlds_rom(dir_.path(), "TRACKS/TRACK2",
                              tvl::test::build_worlds_rom({{.name = "G30579", .orientation = turned}}));
  load_worlds_neov(store_, 1, "TRACKS/TRACK2");
  EXPECT_EQ(game::object_tree.node(game::object_tree.first_child(game::world_root_object)).flags2, 0u);
}

// The world's finish banners register through the newer game's own handler table as they are
// made; a handler only the older game fills is passed over. Building the next world forgets them.
TEST_F(NeovWorldTest, FinishBannersRegisterAsTheWorldIsBuiltAndTurnToFinish) {
  // BANNER owns handler rows 0 and 1, POST row 2. Only row 0 holds the finish line handler, so
  // three rows must yield one registration, and the 2 in that row is expected back as the entry's
  // part.
  tvl::test::RomGroup g;
  g.mode = 2;
  tvl::test::RomObject banner = tvl::test::make_triangle_object("BANNER");
  banner.first_handler = 0;
  banner.handler_count = 2;
  g.objects.push_back(banner);
  tvl::test::RomObject post = tvl::test::make_triangle_object("POST");
  post.first_handler = 2;
  post.handler_count = 1;
  g.objects.push_back(post);
  g.handlers = {{0, 2, 0, static_cast<std::int16_t>(finish_line_handler), 0, 0},
                {0, 0, 0, 9, 0, 0},
                {0, 0, 0, 9, 0, 0}};
  for (const char* name : {"WORLDTEX", "FINISH"}) {
    tvl::test::RomTexture t;
    t.name = name;
    t.width = 2;
    t.height = 2;
    t.texels = {10, 20, 30, 40};
    g.textures.push_back(t);
  }
  tvl::test::write_group(dir_.path(), "TRACKS/TRACK2", g);
  ASSERT_GE(load_asset_group("TRACKS/TRACK2", false), 0);
  tvl::test::write_worlds_rom(
      dir_.path(), "TRACKS/TRACK2",
      tvl::test::build_worlds_rom({{.name = "POST", .next_sibling = 1}, {.name = "BANNER"}},
                                  {"SKY", "TEMP"}));
  // A stale entry, registered before the load. If building the world did not drop it first, the
  // count below would be 2.
  game::register_finish_line(no_asset, -1, 0);
  load_worlds_neov(store_, 1, "TRACKS/TRACK2");
  ASSERT_EQ(game::finish_lines.count, 1u) << "the last track's banner went with its world";
  // Taken as a copy, because show_finish_texture empties the list and the node is still needed
  // afterwards.
  const game::FinishLineEntry entry = game::finish_lines.entries[0];
  EXPECT_EQ(entry.part, 2);
  const std::int32_t post_node = game::object_tree.first_child(game::world_root_object);
  // BANNER is the second record, so its node is the sibling of POST's; an entry pointing at the
  // first node made would fail here.
  EXPECT_EQ(entry.node, game::object_tree.next_sibling(post_node));
  const std::int32_t changes = game::object_tree.node(entry.node).change_count;
  show_finish_texture();
  EXPECT_EQ(game::finish_lines.count, 0u);
  EXPECT_EQ(game::object_tree.node(entry.node).change_count, changes + 1);
}

TEST_F(NeovWorldTest, DamagedOrOversizedWorldsMakeNothing) {
  // Each record is the other's child, so following the links would never end. The loop has to be
  // found before even the root is taken, as the free count must stay the same.
  write_world({{.name = "LP_LAMP", .first_child = 1}, {.name = "AF_SIGN", .first_child = 0}});
  const std::size_t free_before = game::object_tree.free_count();
  tvl::test::expect_runtime_error([this] { load_worlds_neov(store_, 0, "TRACKS/TRACK1"); },
                                  "TRACKS/TRACK1/worlds.rom: Invalid world data");
  EXPECT_EQ(game::object_tree.free_count(), free_before);
  EXPECT_EQ(game::world_root_object, -1);

  // Three records and a root do not fit three free nodes.
  write_world(
      {{.name = "LP_LAMP", .first_child = 1}, {.name = "AF_SIGN", .next_sibling = 2}, {.name = "ROCK"}});
  while (game::object_tree.free_count() > 3) game::object_tree.take_free_index();
  // The file is sound: no file is named for nodes the tree lacks.
  tvl::test::expect_runtime_error([this] { load_worlds_neov(store_, 0, "TRACKS/TRACK1"); },
                                  "Invalid world data");
  // Three free nodes would hold the records alone, so the check has to count the root too: 3 + 1 =
  // 4. The count still being 3 shows that no part of the tree was made.
  EXPECT_EQ(game::object_tree.free_count(), 3u);
  EXPECT_EQ(game::world_data_size, 0u);
}

} // namespace
} // namespace tvl::neov
