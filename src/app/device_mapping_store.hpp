// The configuration's stores of per-device input bindings (joysticks and gamepads by device id
// text); the get, get-or-create and set operations are members of Config.
#pragma once

#include "input/gamepad_mapping.hpp"
#include "input/input_config_tables.hpp"
#include "input/joystick_mapping.hpp"
#include "input/keyboard_mouse_mapping.hpp"
