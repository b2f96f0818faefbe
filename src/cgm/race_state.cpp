// Race-state values of the older game.
#include "cgm/race_state.hpp"

namespace tvl::cgm {

std::uint8_t mirror_track = 0;
std::uint8_t last_lap = 0;
std::uint16_t player_car_kind = 0;
game::Vec3 sound_listener_position{};
std::uint16_t automatic_transmission = 1;

} // namespace tvl::cgm
