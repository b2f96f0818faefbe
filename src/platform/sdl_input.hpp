// Joystick and gamepad facts in the numbering the program uses (SDL3's): device type codes, and
// the instance id an added-device event names.
#pragma once

#include <SDL.h>
#include <cstdint>

namespace tvl::platform {

// SDL2's joystick instance ids start at 0; -1 is the invalid id.
inline constexpr SDL_JoystickID invalid_joystick_id = -1;

// SDL3's gamepad type code for an SDL2 game controller type.
int sdl3_gamepad_type(SDL_GameControllerType type);
// SDL3's joystick type code for an SDL2 joystick type (the two agree).
int sdl3_joystick_type(SDL_JoystickType type);

// For SDL2's device-added events, which name a device index: the instance id it will have.
SDL_JoystickID instance_id_for_device_index(int device_index);
// The device index of an instance id among the attached joysticks, or -1.
int device_index_for_instance_id(SDL_JoystickID id);

} // namespace tvl::platform
