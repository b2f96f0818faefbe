// The newer game's checkpoint gates: its own built-in list per track, with the gates' times and
// catch radii and the race-time record's indexes and allowances.
#pragma once

#include "game/race_route_data.hpp"

#include <cstddef>
#include <span>

namespace tvl::neov {

// The track's built-in gates (tracks outside 0..7 read as track 0). Only the first track's gates
// have places of their own; the others stand at their share of the road.
std::span<const game::RouteCheckpointRow> checkpoint_sources(std::size_t track);
// The current track's gates snapped onto its road and oriented along it, with the race-time
// record's loop start, finish and allowances; race_checkpoints points at them.
void build_checkpoint_gates();

} // namespace tvl::neov
