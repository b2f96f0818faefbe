// Name tables of actions, navigation keys, device types and gamepad controls, and the default
// bindings of the keyboard and of new gamepads.
#include "core/input_binding_tables.hpp"

#include "core/gamepad_mapping.hpp"

namespace tvl::input_tables {

// Holds the constant tables behind the input code's name lookups and default bindings. In the name
// tables the position of an entry is its meaning, since lookups index by value and parsers return
// the index found; inserting or reordering an entry shifts the names of those after it. The
// binding tables are plain lists of pairs, where the order does not tie an entry to a value. The
// key texts are what the configuration file stores, so changing one makes files that hold the old
// text unreadable for that entry.
const std::array<NameEntry, 20> game_action_names = {{
    {"none", "None"},
    {"gear_reverse", "Reverse Gear"},
    {"gear1", "Gear 1"},
    {"gear2", "Gear 2"},
    {"gear3", "Gear 3"},
    {"gear4", "Gear 4"},
    {"view1", "View 1"},
    {"view2", "View 2"},
    {"view3", "View 3"},
    {"abort", "Abort"},
    {"radio", "Music/Radio"},
    {"start", "Options Menu"},
    {"quit", "Quit"},
    {"gear_up", "Gear Up"},
    {"gear_down", "Gear Down"},
    {"accelerator", "Accelerator"},
    {"brake", "Brake"},
    {"clutch", "Clutch"},
    {"steer_left", "Steer Left"},
    {"steer_right", "Steer Right"},
}};

// The order follows MenuNavKey, clockwise from up, with none first: left has value 3 and stands at
// index 4.
const std::array<NameEntry, 8> menu_nav_names = {{
    {"none", "None"},
    {"up", "Up"},
    {"right", "Right"},
    {"down", "Down"},
    {"left", "Left"},
    {"action", "Action"},
    {"back", "Back"},
    {"escape", "Escape"},
}};

// Unlike the two tables above, this one is indexed by the value itself with no offset, because its
// first entry, unknown, is type 0.
const std::array<NameEntry, 23> device_type_names = {{
    {"unknown", "Unknown"},
    {"kbd-mouse", "Keyboard and Mouse"},
    {"joystick-unknown", "Unknown (Joystick)"},
    {"joystick-gamecontroller", "Gamepad (Joystick)"},
    {"wheel-and-pedals", "Wheel"},
    {"arcade-stick", "Arcade Stick"},
    {"flight-stick", "Flight Stick"},
    {"dance-pad", "Dance Pad"},
    {"guitar", "Guitar"},
    {"drum-kit", "Drum Kit"},
    {"arcade-pad", "Arcade Pad"},
    {"throttle", "Throttle"},
    {"gamecontroller-unknown", "Unknown (Gamepad)"},
    {"standard", "Standard Gamepad"},
    {"xbox-360", "Xbox 360"},
    {"xbox-one", "Xbox One"},
    {"ps3", "PS3"},
    {"ps4", "PS4"},
    {"switch-pro", "Nintendo Switch Pro"},
    {"ps5", "PS5"},
    {"switch-joycon-left", "Nintendo Switch Joycon (Left)"},
    {"switch-joycon-right", "Nintendo Switch Joycon (Right)"},
    {"switch-joycon-pair", "Nintendo Switch Joycon (Pair)"},
}};

// The names the platform's gamepad mapping database uses.
const std::array<std::string_view, 26> gamepad_button_names = {
    "a",
    "b",
    "x",
    "y",
    "back",
    "guide",
    "start",
    "leftstick",
    "rightstick",
    "leftshoulder",
    "rightshoulder",
    "dpup",
    "dpdown",
    "dpleft",
    "dpright",
    "misc1",
    "paddle1",
    "paddle2",
    "paddle3",
    "paddle4",
    "touchpad",
    "misc2",
    "misc3",
    "misc4",
    "misc5",
    "misc6",
};

// Same order as the gamepad_axis constants, so "lefttrigger" at index 4 is
// gamepad_axis::left_trigger.
const std::array<std::string_view, 6> gamepad_axis_names = {
    "leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger",
};

// Several keys may share one action: the ten digits appear twice, the second time as the character
// codes 48..57 for '0'..'9', and star and hash have three keys each. These actions lie past the
// named ones, so game_action_key_name would throw for them.
const std::array<KeyBinding, 26> default_key_bindings = {{
    {0x40000062, GameAction::keypad_0},
    {0x40000059, GameAction::keypad_1},
    {0x4000005A, GameAction::keypad_2},
    {0x4000005B, GameAction::keypad_3},
    {0x4000005C, GameAction::keypad_4},
    {0x4000005D, GameAction::keypad_5},
    {0x4000005E, GameAction::keypad_6},
    {0x4000005F, GameAction::keypad_7},
    {0x40000060, GameAction::keypad_8},
    {0x40000061, GameAction::keypad_9},
    {0x40000055, GameAction::keypad_star},
    {0x40000063, GameAction::keypad_star},
    {0x40000058, GameAction::keypad_hash},
    {0x40000057, GameAction::keypad_hash},
    {48, GameAction::keypad_0},
    {49, GameAction::keypad_1},
    {50, GameAction::keypad_2},
    {51, GameAction::keypad_3},
    {52, GameAction::keypad_4},
    {53, GameAction::keypad_5},
    {54, GameAction::keypad_6},
    {55, GameAction::keypad_7},
    {56, GameAction::keypad_8},
    {57, GameAction::keypad_9},
    {8, GameAction::keypad_star},
    {13, GameAction::keypad_hash},
}};

// No key code here also occurs in default_key_bindings, so both lists can be bound together
// without one replacing the other. The single gears 1 to 4 and quit get no key; gears are changed
// with the up, down and reverse keys.
const std::array<KeyBinding, 14> default_driving_keys = {{
    {0x40000052, GameAction::accelerator}, // Up
    {0x40000051, GameAction::brake},       // Down
    {0x40000050, GameAction::steer_left},  // Left
    {0x4000004F, GameAction::steer_right}, // Right
    {'a', GameAction::gear_up},
    {'z', GameAction::gear_down},
    {'r', GameAction::gear_reverse},
    {'c', GameAction::clutch},
    {0x4000003A, GameAction::view1}, // F1
    {0x4000003B, GameAction::view2}, // F2
    {0x4000003C, GameAction::view3}, // F3
    {' ', GameAction::abort},
    {'m', GameAction::radio},
    {'p', GameAction::start},
}};

// Steering, accelerator and brake are absent because make_default binds them to axes. D-pad down
// has no driving action, though it does have a navigation key; the two kinds of binding live in
// separate arrays, so one button can carry both.
const std::array<ButtonBinding, 10> default_gamepad_buttons = {{
    {gamepad_button::south, GameAction::gear_up},
    {gamepad_button::east, GameAction::gear_reverse},
    {gamepad_button::west, GameAction::gear_down},
    {gamepad_button::north, GameAction::abort},
    {gamepad_button::start, GameAction::start},
    {gamepad_button::left_shoulder, GameAction::radio},
    {gamepad_button::right_shoulder, GameAction::clutch},
    {gamepad_button::dpad_up, GameAction::view2},
    {gamepad_button::dpad_left, GameAction::view1},
    {gamepad_button::dpad_right, GameAction::view3},
}};

} // namespace tvl::input_tables
