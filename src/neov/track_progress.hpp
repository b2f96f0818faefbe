// Where a world position lies along the current track, and which way the viewer faces along it.
#pragma once

#include "game/game_entry.hpp"
#include "game/vec3.hpp"

namespace tvl::neov {

// The distance a track position cannot have.
using game::off_track_distance;

// The loaded track's distance function; off_track_distance for a position it does not know.
using TrackDistanceFunction = float (*)(game::Vec3 position);
// Main thread only: installed by the race set-up of a track, null while no track is loaded.
extern TrackDistanceFunction track_distance_function;

// Distance along the current track; off_track_distance when no track knows the position.
float track_distance_at(game::Vec3 position);
// True unless a step along the viewer's forward vector moves backward along the track by 0 to
// 1000 units; positions the track does not know count as forward.
bool is_view_facing_forward();

} // namespace tvl::neov
