// The stuck-car check of both games: a car that stopped making progress, or left its path, is
// sent back onto the track; and the wrong-way arrow of the viewed car.
#pragma once

#include <cstdint>

namespace tvl::game {

// The wrong-way arrow's angle for the race HUD (radians), 0 while no arrow is due; main thread.
extern float route_heading_error;
// 1 while the viewed car drives against its route (heading error beyond 3/4 pi); the race HUD
// sets it each frame.
extern std::uint8_t wrong_way;

// Per frame in a race, main thread under the simulation mutex.
void check_stuck_cars();

} // namespace tvl::game
