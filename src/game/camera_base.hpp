// The viewed car as the camera sees it, written by the camera step and read as the listener of
// positional sound.
#pragma once

#include "game/vec3.hpp"

namespace tvl::game {

// Written by the camera step on the main thread, read there by the sound step; no lock.
extern Vec3 camera_base_position;
extern Matrix3 camera_base_orientation;

} // namespace tvl::game
