// Kinds of input device, their configuration keys, display names, categories and the mapping
// from the platform's joystick and gamepad type codes.
#pragma once

#include <cstdint>
#include <string_view>

namespace tvl {

enum class InputDeviceType : std::uint8_t {
  unknown = 0,
  kbd_mouse = 1,
  joystick_unknown = 2,
  joystick_gamecontroller = 3,
  wheel_and_pedals = 4,
  arcade_stick = 5,
  flight_stick = 6,
  dance_pad = 7,
  guitar = 8,
  drum_kit = 9,
  arcade_pad = 10,
  throttle = 11,
  gamecontroller_unknown = 12,
  standard = 13,
  xbox_360 = 14,
  xbox_one = 15,
  ps3 = 16,
  ps4 = 17,
  switch_pro = 18,
  ps5 = 19,
  switch_joycon_left = 20,
  switch_joycon_right = 21,
  switch_joycon_pair = 22,
};

enum class InputDeviceCategory : std::uint8_t {
  none = 0,
  keyboard_mouse = 1,
  joystick = 2,
  gamepad = 3,
};

// "unknown" for 0 and values above 22.
std::string_view device_type_key_name(InputDeviceType type);
// Exact match; every other text gives unknown (0).
InputDeviceType parse_device_type_key(std::string_view text);
// "Unknown" for 0 and values above 22.
std::string_view input_device_type_display_name(InputDeviceType type);
InputDeviceCategory input_device_category(InputDeviceType type);

// The joystick and gamepad type codes use SDL3's published numbering. SDL2's joystick type codes
// are the same; its game controller type codes are not, and go through the SDL2 function below.
InputDeviceType input_device_type_from_sdl_joystick_type(int sdl_joystick_type);
InputDeviceType input_device_type_from_sdl_gamepad_type(int sdl_gamepad_type);
// SDL_GameControllerType (SDL2) to the device type: the same result SDL3's code for that pad
// gives (virtual and other standard-layout pads are standard gamepads).
InputDeviceType input_device_type_from_sdl2_controller_type(int sdl2_controller_type);

} // namespace tvl
