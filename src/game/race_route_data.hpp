// The static route data per track both games race: checkpoints, route indexes and start times.
#pragma once

#include "game/race_route.hpp"

#include <array>
#include <vector>

namespace tvl::game {

struct RouteCheckpointRow {
  float x, y, z;
  std::int32_t radius_squared;
  std::int16_t number;
  float first_lap_bonus_s, later_lap_bonus_s;
};

// Loop-start checkpoint, lap checkpoint and final-lap notice checkpoint.
struct RouteIndexRow {
  std::int16_t loop_start, lap_checkpoint, final_lap_notice;
};

extern const std::array<std::vector<RouteCheckpointRow>, route_track_count> route_checkpoint_rows;
extern const std::array<RouteIndexRow, route_track_count> route_index_rows;
// Start time by difficulty, seconds: every track but track 3, and track 3.
extern const std::array<float, 8> route_start_seconds;
extern const std::array<float, 8> route_start_seconds_track3;

} // namespace tvl::game
