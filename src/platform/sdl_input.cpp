// SDL2 joystick and gamepad numbering.
#include "platform/sdl_input.hpp"

namespace tvl::platform {

// Translates SDL2's controller and joystick types into the program's numeric codes, and converts
// between device indexes, which SDL renumbers as devices come and go, and instance ids, which stay
// with a device while it is attached.
int sdl3_gamepad_type(SDL_GameControllerType type) {
  switch (type) {
    case SDL_CONTROLLER_TYPE_XBOX360: return 2;
    case SDL_CONTROLLER_TYPE_XBOXONE: return 3;
    case SDL_CONTROLLER_TYPE_PS3: return 4;
    case SDL_CONTROLLER_TYPE_PS4: return 5;
    case SDL_CONTROLLER_TYPE_PS5: return 6;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO: return 7;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT: return 8;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT: return 9;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR: return 10;
    case SDL_CONTROLLER_TYPE_UNKNOWN: return 0;
    default: return 1; // virtual, Luna, Stadia, Shield: a standard pad
  }
}

int sdl3_joystick_type(SDL_JoystickType type) { return static_cast<int>(type); }

SDL_JoystickID instance_id_for_device_index(int device_index) {
  return SDL_JoystickGetDeviceInstanceID(device_index);
}

int device_index_for_instance_id(SDL_JoystickID id) {
  // SDL_NumJoysticks is negative on error; the loop then runs zero times and the result is -1. An
  // index found here holds only until the device list changes.
  int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
  return -1;
}

} // namespace tvl::platform
