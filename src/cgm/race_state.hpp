// Race-state values of the older game that its race code writes and its sound layer reads.
#pragma once

#include "game/vec3.hpp"

#include <cstdint>

namespace tvl::cgm {

// Bit 0 set while a mirrored track is raced; written by race set-up under the simulation mutex.
extern std::uint8_t mirror_track;
// 1 while the player drives the last lap (fixed sound zones and proximity sources stay silent);
// written by the lap counter on the simulation thread.
extern std::uint8_t last_lap;
// The player's engine sound kind 0..3; written by race set-up under the simulation mutex.
extern std::uint16_t player_car_kind;
// Where a demo race is heard from; written by the camera code under the simulation mutex.
extern game::Vec3 sound_listener_position;
// 1 automatic, 0 manual: the player's transmission choice, also copied into car 0. Shared with
// the newer game, whose car controls switch it to manual when the player moves the shifter at
// the start; written under the simulation mutex.
extern std::uint16_t automatic_transmission;

} // namespace tvl::cgm
