// The newer game's checkpoint gates snapped onto the current track's road.
#include "game/race_route.hpp"
#include "game/race_state.hpp"
#include "game/road_data.hpp"
#include "neov/checkpoint_gates.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <span>

namespace tvl::neov {
namespace {

// A road of one section on each of the first track's gates, the last gate's on the road's last
// section: every gate snaps to its own section, the last one included, which the older game's
// search would never reach.
TEST(CheckpointGates, AGateNearestTheRoadsLastSectionSnapsToIt) {
  RoadBlock* const saved_block = game::current_road_block;
  const std::int32_t saved_track = game::current_track;
  const game::CheckpointTrack saved_checkpoints = game::race_checkpoints;
  game::current_track = 0;
  const std::span<const game::RouteCheckpointRow> sources = checkpoint_sources(0);
  ASSERT_EQ(sources.size(), 5u);
  RoadBlock block{};
  block.header.first_section = 0;
  block.header.last_section = static_cast<std::int16_t>(sources.size() - 1);
  block.header.wrap_section = 0;
  block.sections.resize(sources.size());
  // Sections keep (z, x, -y) of the world.
  for (std::size_t k = 0; k < sources.size(); ++k)
    block.sections[k].position = {sources[k].z, sources[k].x, -sources[k].y};
  game::current_road_block = &block;

  build_checkpoint_gates();
  ASSERT_EQ(game::race_checkpoints.count, 5);
  for (std::size_t k = 0; k < sources.size(); ++k) {
    const game::CheckpointRecord& gate = game::race_checkpoints.checkpoints[k];
    EXPECT_EQ(gate.road_section, static_cast<std::int16_t>(k)) << "gate " << k;
    EXPECT_FLOAT_EQ(gate.position.x, sources[k].x) << "gate " << k;
    EXPECT_FLOAT_EQ(gate.position.z, sources[k].z) << "gate " << k;
  }
  EXPECT_EQ(game::race_checkpoints.road_direction, 1);

  game::current_road_block = saved_block;
  game::current_track = saved_track;
  game::race_checkpoints = saved_checkpoints;
}

} // namespace
} // namespace tvl::neov
