// The older game's attract sequence position, as the race end and the name entry leave it.
#pragma once

#include <cstdint>

namespace tvl::cgm {

// The attract sequence's step; -1 makes it move to the name entry next. Main thread only.
extern std::int16_t attract_step;

// The attract step that shows the best-times table of a track (10 for an unknown track).
std::int16_t best_times_attract_step(std::int16_t track);

} // namespace tvl::cgm
