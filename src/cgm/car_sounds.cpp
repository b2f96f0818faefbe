// The older game's car sounds; the car sounds themselves are not part of the program yet, so
// there is no state to step or reset and nothing is sent.
#include "cgm/car_sounds.hpp"

namespace tvl::game {

void capture_player_impacts(const CarSimRecord&) {}

} // namespace tvl::game

namespace tvl::cgm {

void stop_car_surface_sounds(std::int32_t) {}

void reset_impact_sounds() {}

void update_player_engine_sound() {}

void update_player_surface_sounds(bool, bool) {}

void update_impact_sounds(bool) {}

void update_car_state_sounds() {}

void clear_car_state_sounds() {}

bool car_state_sounds_active() { return false; }

} // namespace tvl::cgm
