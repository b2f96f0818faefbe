// The shared checkpoint set-up: each game snaps its checkpoints to the road sections it searches.
#include "game/race_route.hpp"
#include "game/race_route_data.hpp"
#include "game/road_data.hpp"

#include <gtest/gtest.h>

#include <array>

namespace tvl::game {
namespace {

// A straight road of five sections 100 units apart along scene x; a checkpoint on the last one.
TEST(CheckpointSetup, OnlyTheNewerGameSnapsACheckpointToTheRoadsLastSection) {
  RoadBlock* const saved_block = current_road_block;
  const CheckpointTrack saved_checkpoints = race_checkpoints;
  RoadBlock block{};
  block.header.first_section = 0;
  block.header.last_section = 4;
  block.header.wrap_section = 0;
  block.sections.resize(5);
  // Sections keep (z, x, -y) of the scene.
  for (std::size_t k = 0; k < block.sections.size(); ++k)
    block.sections[k].position = {0.0f, 100.0f * static_cast<float>(k), 0.0f};
  current_road_block = &block;
  const std::array<RouteCheckpointRow, 2> rows{
      {{0.0f, 0.0f, 0.0f, 250000, 0, 10.0f, 10.0f}, {400.0f, 0.0f, 0.0f, 250000, 1, 10.0f, 10.0f}}};
  const struct {
    SectionSearch search;
    std::int16_t last_checkpoint_section;
  } cases[] = {{SectionSearch::before_last, 3}, {SectionSearch::through_last, 4}};
  for (const auto& c : cases) {
    setup_checkpoints(0, rows, RouteIndexRow{0, 0, 0}, route_start_seconds, false, c.search);
    ASSERT_EQ(race_checkpoints.count, 2);
    EXPECT_EQ(race_checkpoints.checkpoints[0].road_section, 0);
    EXPECT_EQ(race_checkpoints.checkpoints[1].road_section, c.last_checkpoint_section);
    EXPECT_FLOAT_EQ(race_checkpoints.checkpoints[1].position.x,
                    100.0f * static_cast<float>(c.last_checkpoint_section));
  }
  current_road_block = saved_block;
  race_checkpoints = saved_checkpoints;
}

} // namespace
} // namespace tvl::game
