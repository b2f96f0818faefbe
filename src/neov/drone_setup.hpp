// The newer game's race set-up of the route (checkpoints, laps and time bonuses), of the computer
// cars' paths, followers and controls, and its minimap next-lap flag.
#pragma once

#include <cstdint>

namespace tvl::neov {

// The track's checkpoints and the race's laps (99 in an explorer race) and bonus times; clears
// the race's end. Runs after the track's road is loaded.
void set_up_race_route(bool explorer);
// The race's laps, its time budget (the gates' times over the laps less the start's base time plus
// the difficulty's allowance, never below nothing) with every gate's times scaled to add up to it,
// the minimap's lap marker at the finish gate and the section distance table.
void plan_race_checkpoints(bool explorer);
// The computer cars' paths handed out and their followers put back at each path's start; the
// distance table's race clock starts.
void reset_drone_routes();
// Phase 0 stores the checkpoint to mark, phase 2 places the flag; -1 stands for the route's laps.
void update_map_lap_marker(std::int32_t phase, std::int32_t value);

} // namespace tvl::neov
