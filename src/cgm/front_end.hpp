// The older game's front end as its mode machine calls it: the attract sequence and the car
// selection. Until they arrive, the start button in attract mode goes straight to the car
// selection, which sets up a solo race of the player's car on the current track and starts it.
#pragma once

#include <cstdint>

namespace tvl {
class Application;
}

namespace tvl::cgm {

void run_attract(Application& app);
// phase 0 the choice (mode 4), 1 the loading of a linked race (mode 12); false once the choice
// is complete.
bool run_car_select(Application& app, std::int32_t phase);
void run_join_select(Application& app);
void run_linked_car_select(Application& app);
// Moves to StartRace once this cabinet's start countdown has run out.
void start_linked_race(Application& app);
// The race entries of a solo race: car 0 the player's, no other car.
void setup_solo_race_entries(Application& app);
// Loads the coming solo race's road, paths and asset groups at once (the loading screen's
// background load, done in place). False, logged, when any of it cannot be read.
bool load_solo_race_data(Application& app);

} // namespace tvl::cgm
