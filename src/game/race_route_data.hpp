// The static route data per track both games race: checkpoints, route indexes and start times.
#pragma once

#include "game/race_route.hpp"

#include <array>
#include <span>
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

// Race set-up of a track's checkpoints from a game's own tables: the route record's indexes and
// start times by difficulty (seconds), the checkpoints copied, snapped to the nearest road section
// (first coordinate negated when mirrored) and oriented along the road; race_checkpoints points at
// them. A row whose x is NaN has no place of its own: it stands at its share of the road.
// The older game never snaps a checkpoint to the road's last section; the newer one searches
// every section from the first to the last.
enum class SectionSearch { before_last, through_last };
void setup_checkpoints(std::size_t track, std::span<const RouteCheckpointRow> rows,
                       const RouteIndexRow& index, const std::array<float, 8>& start_seconds, bool mirrored,
                       SectionSearch search);

} // namespace tvl::game
