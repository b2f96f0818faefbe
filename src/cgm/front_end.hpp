// A solo race's set-up outside the selection screens: the player's entry and the race data.
#pragma once

#include <cstdint>

namespace tvl {
class Application;
}

namespace tvl::cgm {

// The race entries of a solo race: car 0 the player's, no other car.
void setup_solo_race_entries(Application& app);
// Loads the coming solo race's road, paths and asset groups at once (the loading screen's
// background load, done in place). False, logged, when any of it cannot be read.
bool load_solo_race_data(Application& app);

} // namespace tvl::cgm
