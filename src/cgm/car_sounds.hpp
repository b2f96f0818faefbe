// The older game's car sounds: engine, surface loops, impacts and car-state sounds of the viewed
// car, stepped by the positional sound update, and their resets for the car set-up.
#pragma once

#include <cstdint>

namespace tvl::game {
struct CarSimRecord;

// Feeds the car's wheel and body forces into the impact peaks; every positional update.
void capture_player_impacts(const CarSimRecord& car);
} // namespace tvl::game

namespace tvl::cgm {

// Resets one car's tyre and surface sound state (for the player's car also stops its loops).
void stop_car_surface_sounds(std::int32_t car);
// Clears the impact sound state.
void reset_impact_sounds();

void update_player_engine_sound();
void update_player_surface_sounds(bool full, bool quiet);
void update_impact_sounds(bool full);
void update_car_state_sounds();
void clear_car_state_sounds();
// Set while the car-state sounds play, so they are cleared while the car is being reset.
bool car_state_sounds_active();

} // namespace tvl::cgm
