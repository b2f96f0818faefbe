// The distance table along the road: entries from two sections before the first checkpoint, the
// running distance across the block's wrap, each checkpoint's stretch end, the stop at the second
// repeated checkpoint, and the table's bound on a road whose checkpoints are never reached.
#include "neov/section_distances.hpp"

#include "game/race_route.hpp"
#include "game/road_data.hpp"

#include <gtest/gtest.h>

#include <array>

namespace tvl::neov {
namespace {

class SectionDistances : public ::testing::Test {
protected:
  void SetUp() override {
    saved_block_ = game::current_road_block;
    saved_gates_ = game::race_checkpoints;
    saved_loop_ = game::race_route.loop_start;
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
    section_distance_table = {};
  }

  RoadBlock block_;
  std::array<game::CheckpointRecord, 3> gates_{};
  RoadBlock* saved_block_ = nullptr;
  game::CheckpointTrack saved_gates_{};
  std::int16_t saved_loop_ = 0;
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
  EXPECT_EQ(t.checkpoint_end[0], 2);
  EXPECT_EQ(t.checkpoint_end[1], 5);
  EXPECT_EQ(t.checkpoint_end[2], 8);
  // Checkpoint 0 is reached again at entry 12, checkpoint 1 at 15: the second repeat ends it.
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

} // namespace
} // namespace tvl::neov
