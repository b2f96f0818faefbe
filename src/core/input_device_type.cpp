// Configuration keys, display names and categories of input device types.
#include "core/input_device_type.hpp"

#include "core/input_binding_tables.hpp"

#include <SDL_gamecontroller.h>

namespace tvl {

// Translates device types to and from text and maps SDL type codes onto them. The text functions
// use the enum value as an index into one shared name table, so the table's order must follow the
// enum's numbering. The category ranges and the joystick code offset rest on that numbering too,
// so renumbering the enum means revisiting them all.
std::string_view device_type_key_name(InputDeviceType type) {
  auto i = static_cast<std::size_t>(type);
  return i < input_tables::device_type_names.size() ? input_tables::device_type_names[i].key
                                                    : input_tables::device_type_names[0].key;
}

InputDeviceType parse_device_type_key(std::string_view text) {
  // Starts at 1 because entry 0 is already the result when nothing matches.
  for (std::size_t i = 1; i < input_tables::device_type_names.size(); ++i) {
    if (input_tables::device_type_names[i].key == text) return static_cast<InputDeviceType>(i);
  }
  return InputDeviceType::unknown;
}

std::string_view input_device_type_display_name(InputDeviceType type) {
  auto i = static_cast<std::size_t>(type);
  return i < input_tables::device_type_names.size() ? input_tables::device_type_names[i].display
                                                    : input_tables::device_type_names[0].display;
}

InputDeviceCategory input_device_category(InputDeviceType type) {
  auto v = static_cast<unsigned>(type);
  if (v == 1) return InputDeviceCategory::keyboard_mouse;
  // Values 2 to 11 are the joystick kinds and 12 to 22 the gamepad kinds; a new type placed
  // outside its block would land in the wrong category.
  if (v >= 2 && v <= 11) return InputDeviceCategory::joystick;
  if (v >= 12 && v <= 22) return InputDeviceCategory::gamepad;
  return InputDeviceCategory::none;
}

InputDeviceType input_device_type_from_sdl_joystick_type(int sdl_joystick_type) {
  if (sdl_joystick_type >= 1 && sdl_joystick_type <= 9) {
    // The enum holds these nine kinds in SDL's order, two places later: code 2 gives 4,
    // wheel_and_pedals, and code 9 gives 11, throttle. Code 0 and anything out of range take the
    // fallback below.
    return static_cast<InputDeviceType>(sdl_joystick_type + 2);
  }
  return InputDeviceType::joystick_unknown;
}

InputDeviceType input_device_type_from_sdl_gamepad_type(int sdl_gamepad_type) {
  // A fixed offset would not work here, because the enum puts switch_pro (18) before ps5 (19):
  // code 6 plus 12 would give switch_pro instead of ps5.
  switch (sdl_gamepad_type) {
    case 1: return InputDeviceType::standard;
    case 2: return InputDeviceType::xbox_360;
    case 3: return InputDeviceType::xbox_one;
    case 4: return InputDeviceType::ps3;
    case 5: return InputDeviceType::ps4;
    case 6: return InputDeviceType::ps5;
    case 7: return InputDeviceType::switch_pro;
    case 8: return InputDeviceType::switch_joycon_left;
    case 9: return InputDeviceType::switch_joycon_right;
    case 10: return InputDeviceType::switch_joycon_pair;
    default: return InputDeviceType::gamecontroller_unknown;
  }
}

InputDeviceType input_device_type_from_sdl2_controller_type(int sdl2_controller_type) {
  // Matches SDL2's named constants, as its numbers differ from SDL3's: Xbox 360 is 1 in SDL2,
  // which the function above would turn into standard.
  switch (sdl2_controller_type) {
    case SDL_CONTROLLER_TYPE_XBOX360: return InputDeviceType::xbox_360;
    case SDL_CONTROLLER_TYPE_XBOXONE: return InputDeviceType::xbox_one;
    case SDL_CONTROLLER_TYPE_PS3: return InputDeviceType::ps3;
    case SDL_CONTROLLER_TYPE_PS4: return InputDeviceType::ps4;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO: return InputDeviceType::switch_pro;
    case SDL_CONTROLLER_TYPE_PS5: return InputDeviceType::ps5;
    case SDL_CONTROLLER_TYPE_VIRTUAL:
    case SDL_CONTROLLER_TYPE_AMAZON_LUNA:
    case SDL_CONTROLLER_TYPE_GOOGLE_STADIA:
    case SDL_CONTROLLER_TYPE_NVIDIA_SHIELD: return InputDeviceType::standard;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT: return InputDeviceType::switch_joycon_left;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT: return InputDeviceType::switch_joycon_right;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR: return InputDeviceType::switch_joycon_pair;
    default: return InputDeviceType::gamecontroller_unknown;
  }
}

} // namespace tvl
