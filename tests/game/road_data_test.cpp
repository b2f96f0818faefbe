// roaddat.rom and dpath.rom: blocks and paths written by the tests' writer read back through the
// asset store, the path steps of both games, and damaged files refused with nothing left loaded.
#include "game/road_data.hpp"

#include "core/app_globals.hpp"
#include "core/asset_store.hpp"
#include "core/config.hpp"
#include "game/car_records.hpp"
#include "support/road_file_writer.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace tvl::game {
namespace {

using test::RoadBytes;

constexpr const char* invalid_road = "Invalid road data file";
constexpr const char* dpath_size = "File size for \"dpath.rom\" did not match expected value";

// A file read from the store is named before the reason, a stream read has no name to give.
void expect_error(const std::function<void()>& fn, const std::string& message) {
  try {
    fn();
    ADD_FAILURE() << "no error, expected: " << message;
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    EXPECT_TRUE(what == message ||
                (what.ends_with(": " + message) && what.find(".rom: ") != std::string::npos))
        << what;
  }
}

void read_bytes(const RoadBytes& bytes, int game) {
  std::istringstream in(std::string(bytes.begin(), bytes.end()), std::ios::binary);
  read_road_data(in, game);
}

std::size_t loaded_count() {
  std::size_t n = 0;
  for (RoadBlock* b = loaded_road_blocks; b != nullptr; b = b->next) ++n;
  return n;
}

RoadBytes concat(std::initializer_list<RoadBytes> parts) {
  RoadBytes out;
  for (const RoadBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class TrackFiles : public ::testing::Test {
protected:
  TrackFiles() {
    std::ofstream(dir_ / "tarnvale.toml") << "[display]\n";
    config_ = std::make_unique<Config>(dir_ / "tarnvale.toml", false);
    config_->set_asset_folder(dir_.path());
    store_ = std::make_unique<AssetStore>(config_.get());
  }
  ~TrackFiles() override {
    reset_node_pool();
    active_game.store(0);
    AssetStore::clear_instance();
  }
  // No variant is installed, so both games' files resolve below "unknown".
  std::filesystem::path track_file(std::string_view name) const {
    return dir_.path() / "unknown" / "TRACKS" / "TRACK1" / name;
  }

  test::TempDir dir_{"tvl-road"};
  std::unique_ptr<Config> config_;
  std::unique_ptr<AssetStore> store_;
};

TEST_F(TrackFiles, RoadBlocksReadBackInBothGames) {
  RoadBlock flat = test::flat_road_block(2.0f);
  const RoadBlock bank = test::banked_road_block();
  // A name filling all 30 bytes has no terminator.
  RoadBlock named = flat;
  test::set_block_name(named, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
  // Bytes past the second block's arrays are skipped by the seek to the next block.
  test::write_file(track_file("roaddat.rom"),
                   concat({test::road_block_bytes(flat, 6), test::road_block_bytes(bank, 10),
                           test::road_block_bytes(named)}));

  active_game.store(2);
  reset_node_pool();
  load_road_data(*store_, "TRACKS/TRACK1");
  ASSERT_EQ(loaded_count(), 3u);
  // The list runs from the last block read to the first; the newer game picks its current later.
  EXPECT_EQ(current_road_block, nullptr);
  const RoadBlock& second = *loaded_road_blocks->next;
  EXPECT_STREQ(second.header.name.data(), "BANK");
  EXPECT_EQ(second.header.block_size, 64 + 36 + 28 + 4 * 12 + 2 * 164 + 3 * 2 + 6 * 2 + 10);
  ASSERT_EQ(second.sections.size(), 2u);
  EXPECT_EQ(second.sections[1].position.x, 50.0f);
  EXPECT_EQ(second.sections[1].lateral_axis.z, -0.6f);
  EXPECT_EQ(second.sections[1].left_half_width, -10.0f);
  EXPECT_EQ(second.sections[1].road_x, 2000);
  EXPECT_EQ(second.polygons[0].surface, 0x1223);
  EXPECT_EQ(second.polygons[0].frame[5], 9830);
  EXPECT_EQ(second.vertices[0].z, 240);
  EXPECT_EQ(second.vertex_words, bank.vertex_words);
  EXPECT_EQ(second.cell_words, bank.cell_words);
  EXPECT_EQ(second.grid[0].child[3], -1);
  EXPECT_EQ(second.claims, 0u);
  EXPECT_EQ(second.section_range.last, 1);
  const RoadBlock& first = *loaded_road_blocks->next->next;
  EXPECT_EQ(first.vertices[0].z, 80);
  EXPECT_EQ(first.polygons[0].attribute4, -3);

  // Dynamic objects claim blocks by name; the first match in list order wins.
  EXPECT_EQ(find_road_block("BANK"), &second);
  EXPECT_EQ(find_road_block("FLAT"), loaded_road_blocks->next->next);
  // Only the first 30 characters count.
  EXPECT_EQ(find_road_block("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456"), loaded_road_blocks);
  EXPECT_EQ(find_road_block("ABCDEFGHIJKLMNOPQRSTUVWXYZ012"), nullptr);
  EXPECT_EQ(second.claims, 8u);
  EXPECT_EQ(find_road_block(""), nullptr);
  EXPECT_EQ(find_road_block("BAN"), nullptr);

  // The older game reads the first block only and drives on it.
  active_game.store(1);
  reset_node_pool();
  load_road_data(*store_, "TRACKS/TRACK1");
  ASSERT_EQ(loaded_count(), 1u);
  ASSERT_EQ(current_road_block, loaded_road_blocks);
  EXPECT_STREQ(current_road_block->header.name.data(), "FLAT");
  current_road_block->section_range = {9, 9, 9};
  current_road_block->header.last_section = 4;
  apply_road_section_range();
  EXPECT_EQ(road_section_range.last, 4);

  // A missing file is refused like a damaged one.
  expect_error([&] { load_road_data(*store_, "TRACKS/TRACK2"); }, invalid_road);
}

TEST(RoadDataDamage, DamagedFilesAreRefusedAndLeaveNothingLoaded) {
  const RoadBlock flat = test::flat_road_block();
  const RoadBytes good = test::road_block_bytes(flat);
  const auto patched = [&](std::size_t at, std::int32_t value, RoadBytes bytes) {
    std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
  };
  const auto with = [](RoadBlock b, const std::function<void(RoadBlock&)>& change) {
    change(b);
    return test::road_block_bytes(b);
  };
  const RoadBlock bank = test::banked_road_block();
  RoadBytes many;
  for (int i = 0; i < 65; ++i) many.insert(many.end(), good.begin(), good.end());

  struct Case {
    const char* what;
    RoadBytes bytes;
  };
  const std::vector<Case> cases{
      {"empty file", {}},
      {"block size 0", patched(0, 0, good)},
      {"block size past the file", patched(0, std::int32_t(good.size() + 1), good)},
      {"negative block size", patched(0, -64, good)},
      {"block smaller than its arrays", patched(0, std::int32_t(good.size() - 2), good)},
      {"negative count", patched(8, -1, good)},
      {"count past the block", patched(20, 1000, good)},
      {"more than 64 blocks", many},
      {"child index past the grid", with(flat, [](RoadBlock& b) { b.grid[0].child[1] = 1; })},
      {"child is its own ancestor", with(flat,
                                         [](RoadBlock& b) {
                                           b.grid.push_back({0, -10, 10, -10, 10, {0, 0, 0, 0}});
                                           b.grid[0].child[0] = 1;
                                           b.grid[1].child[2] = 1;
                                         })},
      {"parent chain loops", with(flat,
                                  [](RoadBlock& b) {
                                    b.grid.push_back({2, -10, 10, -10, 10, {0, 0, 0, 0}});
                                    b.grid.push_back({1, -10, 10, -10, 10, {0, 0, 0, 0}});
                                  })},
      {"parent index past the grid", with(flat, [](RoadBlock& b) { b.grid[0].parent = 5; })},
      {"cell list index past the words", with(flat, [](RoadBlock& b) { b.grid[0].child[2] = -3; })},
      {"cell list longer than the words", with(flat, [](RoadBlock& b) { b.cell_words[1] = 2; })},
      {"cell list of INT32_MIN", with(flat, [](RoadBlock& b) { b.grid[0].child[0] = INT32_MIN; })},
      {"polygon index past the polygons", with(flat, [](RoadBlock& b) { b.cell_words[2] = 1; })},
      {"outline index past the words", with(flat, [](RoadBlock& b) { b.polygons[0].outline = 5; })},
      {"negative outline index", with(flat, [](RoadBlock& b) { b.polygons[0].outline = -1; })},
      {"outline longer than the words", with(flat, [](RoadBlock& b) { b.vertex_words[0] = 5; })},
      {"outline of one vertex", with(flat, [](RoadBlock& b) { b.vertex_words[0] = 1; })},
      {"outline vertex past the vertices", with(flat, [](RoadBlock& b) { b.vertex_words[3] = 4; })},
      {"banked polygon without a section word",
       with(flat, [](RoadBlock& b) { b.polygons[0].surface |= 0x1000; })},
      {"section index past the sections", with(bank, [](RoadBlock& b) { b.vertex_words[5] = 2; })},
      {"last section with no wrap section", with(bank,
                                                 [](RoadBlock& b) {
                                                   b.vertex_words[5] = 1;
                                                   b.header.wrap_section = 2;
                                                 })},
  };
  for (const int game : {1, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", game " + std::to_string(game));
      // The older game reads only the first block.
      if (game == 1 && c.bytes.size() == many.size()) continue;
      read_bytes(good, game);
      ASSERT_NE(loaded_road_blocks, nullptr);
      expect_error([&] { read_bytes(c.bytes, game); }, invalid_road);
      // Neither the earlier track nor a part of the damaged one stays reachable.
      EXPECT_EQ(loaded_road_blocks, nullptr);
      EXPECT_EQ(current_road_block, nullptr);
    }
  }
  // The older game reads only the first block, so damage after it goes unseen; 64 blocks fit.
  read_bytes(concat({good, patched(0, 0, good)}), 1);
  EXPECT_EQ(loaded_count(), 1u);
  read_bytes(many, 1);
  EXPECT_EQ(loaded_count(), 1u);
  read_bytes(RoadBytes(many.begin(), many.end() - std::ptrdiff_t(good.size())), 2);
  EXPECT_EQ(loaded_count(), 64u);
  reset_node_pool();
}

TEST(RoadDataDamage, EveryTruncationIsRefused) {
  const RoadBytes first = test::road_block_bytes(test::flat_road_block(), 3);
  const RoadBytes file = concat({first, test::road_block_bytes(test::banked_road_block())});
  for (std::size_t length = 0; length < file.size(); ++length) {
    SCOPED_TRACE(length);
    const RoadBytes cut(file.begin(), file.begin() + std::ptrdiff_t(length));
    if (length == first.size()) {
      // The file ends exactly after a whole block.
      read_bytes(cut, 2);
      EXPECT_EQ(loaded_count(), 1u);
      continue;
    }
    expect_error([&] { read_bytes(cut, 2); }, invalid_road);
    EXPECT_EQ(loaded_road_blocks, nullptr);
  }
  read_bytes(file, 2);
  EXPECT_EQ(loaded_count(), 2u);
  reset_node_pool();
}

// A wheel's cached grid node belongs to the road it was found on. The next road is read into the
// same block's grid, here into the very buffer the last one had, so a node kept from the last road
// would pass for one of the new road's; a damaged file leaves nothing for it to point at either.
TEST(RoadDataDamage, NoWheelKeepsANodeOfTheRoadBeforeTheNextRead) {
  const RoadBytes road = test::road_block_bytes(test::flat_road_block());
  struct Case {
    const char* what;
    int game;
    RoadBytes bytes;
  };
  for (const Case& c : {Case{"the older game", 1, road}, Case{"the newer game", 2, road},
                        Case{"a damaged file", 1, RoadBytes(road.begin(), road.end() - 1)}}) {
    SCOPED_TRACE(c.what);
    read_bytes(road, 1);
    const RoadGridNode* root = current_road_block->grid.data();
    for (CarSimRecord& car : car_sim_records) car.road_cursor.fill(root);
    if (c.bytes.size() == road.size())
      read_bytes(c.bytes, c.game);
    else
      expect_error([&] { read_bytes(c.bytes, c.game); }, invalid_road);
    for (const CarSimRecord& car : car_sim_records) {
      for (const RoadGridNode* node : car.road_cursor) {
        for (const RoadBlock& block : road_block_pool) ASSERT_FALSE(block.owns(node));
        ASSERT_EQ(node, nullptr);
      }
    }
  }
  reset_node_pool();
}

DronePathTable sample_paths() {
  DronePathTable t{};
  DronePathHeader& h = t[0].header;
  h.node_count = 5;
  h.present = 1;
  h.rating = 8;
  h.loop_start = 1;
  h.last_node = 4;
  h.start_offset = 3;
  for (std::size_t i = 0; i < 5; ++i) {
    t[0].nodes[i].position = {float(i), 2.0f * float(i), -1.0f};
    t[0].nodes[i].target_speed = 60.0f + float(i);
  }
  t[0].nodes[2].branch = 1;
  t[0].nodes[3].link = 1998;
  t[3].header = {3, 1, 4, 0, 0, 2, 0, {}};
  // A path that is not present may hold anything: it is never walked.
  t[5].header.node_count = 100000;
  t[5].header.last_node = -7;
  return t;
}

TEST_F(TrackFiles, DronePathsReadBackAndStepAlongTheirNodes) {
  const DronePathTable paths = sample_paths();
  test::write_file(track_file("dpath.rom"), test::drone_path_bytes(paths));
  active_game.store(1);
  drone_paths = {};
  load_drone_paths(*store_, "TRACKS/TRACK1");
  EXPECT_EQ(drone_paths[0].header.start_offset, 3);
  EXPECT_EQ(drone_paths[0].header.rating, 8);
  EXPECT_EQ(drone_paths[0].nodes[4].position.y, 8.0f);
  EXPECT_EQ(drone_paths[0].nodes[4].target_speed, 64.0f);
  EXPECT_EQ(drone_paths[0].nodes[2].branch, 1);
  EXPECT_EQ(drone_paths[0].nodes[3].link, 1998);
  EXPECT_EQ(drone_paths[3].header.last_node, 2);
  EXPECT_EQ(drone_paths[5].header.node_count, 100000);

  // Path 0: nodes 0..4, node 1 follows node 4.
  EXPECT_EQ(next_drone_path_node(3, 0), 4);
  EXPECT_EQ(next_drone_path_node(4, 0), 1);
  EXPECT_EQ(prev_drone_path_node(0, 0), 4); // older game: node 0 steps back to the last node
  EXPECT_EQ(prev_drone_path_node(1, 0), 0);
  active_game.store(2);
  EXPECT_EQ(prev_drone_path_node(1, 0), 4); // newer game: the loop start steps back to the last node
  EXPECT_EQ(prev_drone_path_node(0, 0), 0);
  EXPECT_EQ(prev_drone_path_node(3, 0), 2);
  EXPECT_EQ(prev_drone_path_node(0, 3), 2);

  // Wrong sizes, a missing file and indexes outside the slots leave the table as it was.
  RoadBytes bytes = test::drone_path_bytes(paths);
  const auto refused = [&](const RoadBytes& file, const char* message) {
    test::write_file(track_file("dpath.rom"), file);
    expect_error([&] { load_drone_paths(*store_, "TRACKS/TRACK1"); }, message);
    EXPECT_EQ(drone_paths[0].nodes[4].target_speed, 64.0f);
  };
  refused(RoadBytes(bytes.begin(), bytes.end() - 1), dpath_size);
  RoadBytes longer = bytes;
  longer.push_back(0);
  refused(longer, dpath_size);
  const auto with = [&](const std::function<void(DronePathTable&)>& change) {
    DronePathTable t = paths;
    change(t);
    return test::drone_path_bytes(t);
  };
  for (const auto& change : std::vector<std::function<void(DronePathTable&)>>{
           [](DronePathTable& t) { t[0].header.last_node = 1999; },
           [](DronePathTable& t) { t[0].header.loop_start = -1; },
           [](DronePathTable& t) { t[0].header.node_count = 2000; },
           [](DronePathTable& t) { t[0].nodes[4].branch = 1999; },
           [](DronePathTable& t) { t[3].nodes[2].link = -2; },
           [](DronePathTable& t) {
             t[0].header.present = 0;
             t[0].header.last_node = -1;
           },
       }) {
    refused(with(change), "Invalid drone path file");
  }
  // Without the sample's link to node 1998 a walk ends at node 4, and a slot past it that no walk
  // reaches may hold anything; but the loop start, a branch's target and every node below it, and
  // a path-0 node that another path's node names are reached, and checked.
  const auto unlinked = [&](const std::function<void(DronePathTable&)>& change) {
    return with([&](DronePathTable& t) {
      t[0].nodes[3].link = -1;
      change(t);
    });
  };
  test::write_file(track_file("dpath.rom"),
                   unlinked([](DronePathTable& t) { t[0].nodes[50].branch = 7777; }));
  load_drone_paths(*store_, "TRACKS/TRACK1");
  EXPECT_EQ(drone_paths[0].nodes[50].branch, 7777);
  for (const auto& change : std::vector<std::function<void(DronePathTable&)>>{
           [](DronePathTable& t) {
             t[0].header.loop_start = 10;
             t[0].nodes[10].branch = 5000;
           },
           [](DronePathTable& t) {
             t[0].nodes[2].branch = 20;
             t[0].nodes[20].link = 3000;
           },
           [](DronePathTable& t) {
             t[0].nodes[2].branch = 20;
             t[0].nodes[12].branch = -3;
           },
           [](DronePathTable& t) {
             t[3].nodes[1].link = 30;
             t[0].nodes[30].branch = 2500;
           },
       }) {
    refused(unlinked(change), "Invalid drone path file");
  }
  std::filesystem::remove(track_file("dpath.rom"));
  expect_error([&] { load_drone_paths(*store_, "TRACKS/TRACK1"); }, dpath_size);
}

} // namespace
} // namespace tvl::game
