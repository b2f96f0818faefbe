/*
 * Keeps one built-in gate list per track and hands the current track's list to the shared
 * checkpoint set-up. Rows of the first track carry fixed coordinates, while the others carry NaN
 * coordinates. build_checkpoint_gates picks the track number once and uses it for the gates, the
 * lap indexes and the time allowances, so the three always belong together.
 */
#include "neov/checkpoint_gates.hpp"

#include "game/race_state.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace tvl::neov {

namespace {

// NaN compares unequal even to itself, so a row without a place must be recognised with an isnan
// test, not with ==.
constexpr float nowhere = std::numeric_limits<float>::quiet_NaN();

game::RouteCheckpointRow gate(std::int16_t number, std::int32_t radius_squared, float first_s,
                              float later_s) {
  return {nowhere, nowhere, nowhere, radius_squared, number, first_s, later_s};
}

game::RouteCheckpointRow placed(game::RouteCheckpointRow row, float x, float y, float z) {
  row.x = x;
  row.y = y;
  row.z = z;
  return row;
}

// The outer index is the track number. The second value of a gate is its catch radius squared:
// 250000 means 500 units, 40000 means 200 and 1440000 means 1200.
const std::array<std::vector<game::RouteCheckpointRow>, game::route_track_count> sources{{
    {placed(gate(0, 250000, 10, 10), 1823, 532, 1868), placed(gate(1, 250000, 10, 10), 2034, 541, 1168),
     placed(gate(2, 250000, 10, 10), 4227, 500, 1168), placed(gate(3, 250000, 10, 10), 4469, 556, -278),
     placed(gate(4, 250000, 10, 10), 3000, 705, 261)},
    {gate(0, 250000, 10, 10), gate(1, 250000, 15, 10), gate(2, 250000, 15, 15), gate(3, 250000, 10, 10),
     gate(4, 250000, 20, 20)},
    {gate(0, 250000, 15, 15), gate(1, 250000, 20, 20), gate(2, 250000, 15, 15), gate(3, 1440000, 15, 15)},
    {gate(0, 100000, 13, 13), gate(1, 100000, 13, 13), gate(2, 100000, 13, 13), gate(3, 100000, 13, 13),
     gate(4, 100000, 13, 13)},
    {gate(0, 250000, 25, 25), gate(1, 250000, 25, 25), gate(2, 100000, 25, 25), gate(3, 250000, 25, 25)},
    {gate(0, 40000, 15, 12), gate(1, 40000, 9, 9), gate(2, 40000, 18, 18), gate(3, 40000, 14, 14),
     gate(4, 40000, 15, 15), gate(5, 40000, 13, 13)},
    {gate(0, 40000, 25, 29), gate(1, 40000, 29, 29), gate(2, 40000, 42, 42), gate(3, 40000, 10, 10),
     gate(4, 40000, 23, 23)},
    {gate(0, 400000, 45, 45), gate(1, 400000, 45, 45), gate(2, 400000, 45, 45), gate(3, 400000, 45, 45),
     gate(4, 400000, 45, 45), gate(5, 400000, 45, 45)},
}};

// Loop start and finish: the first gate for every track but track 6, whose laps run from its
// second gate and end at its fifth. The final-lap notice has no gate of its own here.
game::RouteIndexRow record_indexes(std::size_t track) {
  return track == 6 ? game::RouteIndexRow{1, 4, 4} : game::RouteIndexRow{0, 0, 0};
}

// The allowance by time setting: the newer game's two rows are the shared route's two rows.
const std::array<float, 8>& allowances(std::size_t track) {
  return track == 4 || track == 6 || track == 7 ? game::route_start_seconds_track3
                                                : game::route_start_seconds;
}

} // namespace

std::span<const game::RouteCheckpointRow> checkpoint_sources(std::size_t track) {
  return sources[track < sources.size() ? track : 0];
}

void build_checkpoint_gates() {
  // The clamp comes before the cast, as a negative track would otherwise turn into a huge index.
  // Track -1 builds track 0 and track 12 builds track 7, whereas checkpoint_sources alone would
  // give track 0 for both.
  const std::size_t track = static_cast<std::size_t>(std::clamp(game::current_track, 0, 7));
  game::setup_checkpoints(track, checkpoint_sources(track), record_indexes(track), allowances(track), false,
                          game::SectionSearch::through_last);
}

} // namespace tvl::neov
