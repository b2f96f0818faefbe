// The older game's car sound resets that the car set-up calls.
#pragma once

#include <cstdint>

namespace tvl::cgm {

// Resets one car's tyre and surface sound state (for the player's car also stops its loops).
void stop_car_surface_sounds(std::int32_t car);
// Clears the impact sound state.
void reset_impact_sounds();

} // namespace tvl::cgm
