// The configuration's stores of per-device input bindings (joysticks and gamepads by device id
// text); the get, get-or-create and set operations are members of Config.
#pragma once

#include "core/gamepad_mapping.hpp"
#include "core/input_config_tables.hpp"
#include "core/joystick_mapping.hpp"
#include "core/keyboard_mouse_mapping.hpp"
