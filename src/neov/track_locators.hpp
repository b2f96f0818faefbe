// The newer game's track locators: per track, from a world position, the distance along the lap
// and the street or district the point lies in, the height reached on jumps and whether the
// wrong-way warning is off there. Seven tracks have hand-made locators of arcs and straights
// around fixed points of the track; the others read the zones of the track's progress data.
#pragma once

#include "neov/track_progress.hpp"

#include <array>

namespace tvl::neov {

float locate_on_track0(CarLocation& location, game::Vec3 position);
float locate_on_track1(CarLocation& location, game::Vec3 position);
float locate_on_track2(CarLocation& location, game::Vec3 position);
float locate_on_track3(CarLocation& location, game::Vec3 position);
float locate_on_track4(CarLocation& location, game::Vec3 position);
float locate_on_track5(CarLocation& location, game::Vec3 position);
float locate_on_track6(CarLocation& location, game::Vec3 position);
float locate_by_regions(CarLocation& location, game::Vec3 position);
extern const std::array<TrackLocator, 7> track_locators;

// The distance the progress data's zones give (x, z), off_track_distance when none accepts it.
float region_track_distance(float x, float z);
float progress_lap_length();

} // namespace tvl::neov
