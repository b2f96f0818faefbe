// The distance table along the road: entries from two sections before the first checkpoint, the
// running distance across the block's wrap, each checkpoint's stretch end, the stop at the second
// repeated checkpoint, and the table's bound on a road whose checkpoints are never reached; and
// the table laid onto the computer cars' main path: the node of each entry and the lap's length.
#include "neov/section_distances.hpp"

#include "game/race_route.hpp"
#include "game/road_data.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace tvl::neov {
namespace {

class SectionDistances : public ::testing::Test {
protected:
  void SetUp() override {
    saved_block_ = game::current_road_block;
    saved_gates_ = game::race_checkpoints;
    saved_loop_ = game::race_route.loop_start;
    saved_path_ = std::make_unique<game::DronePath>(game::drone_paths[0]);
    // Ten sections 5 units apart on a line (3, 4 across two axes), wrapping from the last to the first.
    block_.header.first_section = 0;
    block_.header.last_section = 9;
    block_.header.wrap_section = 0;
    block_.sections.resize(10);
    for (std::size_t i = 0; i < 10; ++i)
      block_.sections[i].position = {3.0f * static_cast<float>(i), 4.0f * static_cast<float>(i), 0.0f};
    game::current_road_block = &block_;
    for (std::size_t g = 0; g < 3; ++g) gates_[g].road_section = static_cast<std::int16_t>(2 + 3 * g);
    game::race_checkpoints = {gates_.data(), 3, 1};
    game::race_route.loop_start = 0;
  }
  void TearDown() override {
    game::current_road_block = saved_block_;
    game::race_checkpoints = saved_gates_;
    game::race_route.loop_start = saved_loop_;
    game::drone_paths[0] = *saved_path_;
    section_distance_table = {};
  }

  RoadBlock block_;
  std::array<game::CheckpointRecord, 3> gates_{};
  RoadBlock* saved_block_ = nullptr;
  game::CheckpointTrack saved_gates_{};
  std::int16_t saved_loop_ = 0;
  std::unique_ptr<game::DronePath> saved_path_;
};

TEST_F(SectionDistances, OneLapAndABitFromTwoSectionsBeforeTheFirstCheckpoint) {
  plan_section_distances();
  const SectionDistanceTable& t = section_distance_table;
  EXPECT_EQ(t.current_entry, -1);
  EXPECT_EQ(t.section[0], 0);
  EXPECT_EQ(t.section[2], 2);
  EXPECT_EQ(t.distance[0], 0);
  EXPECT_EQ(t.distance[9], 45);
  // The wrap from the last section back to the first counts its own length.
  EXPECT_EQ(t.section[10], 0);
  EXPECT_EQ(t.distance[10], 90);
  // Checkpoint 0 is reached again at entry 12, checkpoint 1 at 15: the second repeat ends it.
  EXPECT_EQ(t.stretches, 5);
  EXPECT_EQ((std::vector<std::int16_t>(t.checkpoint_end.begin(), t.checkpoint_end.begin() + 5)),
            (std::vector<std::int16_t>{2, 5, 8, 12, 15}));
  EXPECT_EQ(t.count, 16);
  EXPECT_EQ(t.section[15], 5);
}

TEST_F(SectionDistances, TheWalkBackwardsAndAnUnreachableCheckpointStayInTheTable) {
  // Driven the other way, the stretch to the next checkpoint runs down the sections.
  game::race_checkpoints.road_direction = -1;
  for (std::size_t g = 0; g < 3; ++g) gates_[g].road_section = static_cast<std::int16_t>(7 - 3 * g);
  plan_section_distances();
  EXPECT_EQ(section_distance_table.section[0], 9);
  EXPECT_EQ(section_distance_table.section[2], 7);
  EXPECT_EQ(section_distance_table.checkpoint_end[1], 5);
  EXPECT_EQ(section_distance_table.checkpoint_end[2], 8);
  EXPECT_EQ(section_distance_table.distance[10], 90) << "across the wrap from the first to the last";
  EXPECT_EQ(section_distance_table.count, 16);
  // A checkpoint on no section of the block: the walk runs to the table's end and stops there.
  gates_[1].road_section = 40;
  plan_section_distances();
  EXPECT_EQ(section_distance_table.count, static_cast<std::int32_t>(section_distance_capacity));
  // Nothing to walk: no road.
  game::current_road_block = nullptr;
  plan_section_distances();
  EXPECT_EQ(section_distance_table.count, 0);
}

TEST_F(SectionDistances, EachEntryLiesAtTheFirstPathNodePastItsSectionAndTheLapIsMeasuredAlongThePath) {
  // Twelve sections round a circle every 30 degrees, checkpoints at sections 2, 5 and 8; the main
  // path's six nodes lie 15 degrees past every second section, 1000 units apart.
  constexpr float radius = 1000.0f;
  const auto on_circle = [&](float degrees) {
    const float a = degrees * 3.14159265f / 180.0f;
    return game::Vec3{radius * std::cos(a), radius * std::sin(a), 0.0f};
  };
  block_.header.last_section = 11;
  block_.sections.resize(12);
  for (std::size_t i = 0; i < 12; ++i) block_.sections[i].position = on_circle(30.0f * static_cast<float>(i));
  for (std::size_t g = 0; g < 3; ++g) gates_[g].road_section = static_cast<std::int16_t>(2 + 3 * g);
  game::DronePath& path = game::drone_paths[0];
  path = {};
  path.header.node_count = 6;
  path.header.last_node = 5;
  path.header.loop_start = 0;
  for (std::size_t k = 0; k < 6; ++k)
    path.nodes[k].position = on_circle(45.0f + 60.0f * static_cast<float>(k));
  plan_section_distances();
  map_sections_to_route();

  // Whole units: each 1000-unit step may lose its fraction.
  for (std::size_t k = 0; k < 6; ++k)
    EXPECT_NEAR(route_distances[k], 1000.0f * static_cast<float>(k), static_cast<float>(k)) << k;
  EXPECT_EQ(route_distances[6], 0x7FFF);
  const SectionDistanceTable& t = section_distance_table;
  ASSERT_EQ(t.count, 18);
  // Sections 0 and 1 lie before node 0, 2 and 3 before node 1, and so on round the lap and on.
  const std::vector<std::int16_t> nodes(route_node_of_section.begin(), route_node_of_section.begin() + 18);
  EXPECT_EQ(nodes, (std::vector<std::int16_t>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 0, 0, 1, 1, 2, 2}));
  // One lap runs from checkpoint 0 (node 1) to checkpoint 0 again, at node 1 once more: the path's
  // whole loop, its closing step included, measures it.
  EXPECT_NEAR(lap_route_length, 6000.0f, 6.0f);

  // The loop starting at checkpoint 1: after checkpoint 2 the walk comes back to checkpoint 1.
  game::race_route.loop_start = 1;
  plan_section_distances();
  map_sections_to_route();
  EXPECT_EQ(t.checkpoint_end[3], 17) << "the lap closes at checkpoint 1 again";
  EXPECT_EQ(t.count, 21);
  EXPECT_EQ(route_node_of_section[17], 2);
  EXPECT_NEAR(lap_route_length, 6000.0f, 6.0f);

  // Without a main path nothing is laid out and the last tables stand.
  path.header.node_count = 0;
  route_node_of_section[3] = 77;
  map_sections_to_route();
  EXPECT_EQ(route_node_of_section[3], 77);
}

} // namespace
} // namespace tvl::neov
