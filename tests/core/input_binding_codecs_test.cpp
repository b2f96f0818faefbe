// Names of actions, navigation keys and device types, and the device table head.
#include "core/game_action.hpp"
#include "core/input_device_mapping.hpp"
#include "core/input_device_type.hpp"

#include <gtest/gtest.h>

#include "core/config_error.hpp"
#include "core/toml_value.hpp"

namespace tvl {
namespace {

// Key names match by exact case. A misspelt name and a literal "none" both come back as
// GameAction::none, so the result alone does not tell a caller which of the two it read.
TEST(InputBindingCodecs, GameActions) {
  EXPECT_EQ(parse_game_action_key("gear1"), GameAction::gear1);
  EXPECT_EQ(parse_game_action_key("Gear1"), GameAction::none);
  EXPECT_EQ(parse_game_action_key("none"), GameAction::none);
  // The accepted range starts below zero: -1 has a key name that parses back to itself, while -2
  // throws further down.
  for (int a = -1; a <= 18; ++a) {
    auto action = static_cast<GameAction>(a);
    EXPECT_EQ(parse_game_action_key(game_action_key_name(action)), action);
  }
  EXPECT_EQ(game_action_key_name(GameAction::start), "start");
  EXPECT_EQ(game_action_display_name(GameAction::start), "Options Menu");
  EXPECT_EQ(game_action_display_name(GameAction::radio), "Music/Radio");
  // keypad_1 is a real enumerator without a key name. Showing it falls back to "Unknown", but
  // asking for its key throws, so it cannot reach a file under a made-up name.
  EXPECT_EQ(game_action_display_name(GameAction::keypad_1), "Unknown");
  EXPECT_THROW(game_action_key_name(GameAction::keypad_1), config_parse_error);
  EXPECT_THROW(game_action_key_name(static_cast<GameAction>(-2)), config_parse_error);
}

TEST(InputBindingCodecs, NavigationKeysAndBits) {
  // "options" is an alias for reading only. Writing the parsed value back gives "escape".
  EXPECT_EQ(parse_menu_nav_key("options"), MenuNavKey::escape);
  EXPECT_EQ(menu_nav_key_name(parse_menu_nav_key("options")), "escape");
  EXPECT_EQ(parse_menu_nav_key("Up"), MenuNavKey::none);
  EXPECT_EQ(menu_nav_display_name(MenuNavKey::back), "Back");
  EXPECT_THROW(menu_nav_key_name(static_cast<MenuNavKey>(7)), config_parse_error);
  // Escape is bit 6 (0x40). The next value, 7, is out of range and gives 0 instead of 0x80, so an
  // unknown key adds nothing to a mask.
  EXPECT_EQ(menu_nav_bit(MenuNavKey::escape), 0x40);
  EXPECT_EQ(menu_nav_bit(MenuNavKey::none), 0);
  EXPECT_EQ(menu_nav_bit(static_cast<MenuNavKey>(7)), 0);
  // Index 30 is the highest that yields a bit. 31 and negative indexes give 0 instead of being
  // shifted.
  EXPECT_EQ(input_bit(30), 1u << 30);
  EXPECT_EQ(input_bit(31), 0u);
  EXPECT_EQ(input_bit(-1), 0u);
}

TEST(InputBindingCodecs, DeviceTypes) {
  EXPECT_EQ(device_type_key_name(InputDeviceType::unknown), "unknown");
  EXPECT_EQ(parse_device_type_key("unknown"), InputDeviceType::unknown);
  // Unlike the action and navigation names, an out-of-range device type does not throw here.
  EXPECT_EQ(device_type_key_name(static_cast<InputDeviceType>(40)), "unknown");
  for (int t = 1; t <= 22; ++t) {
    auto type = static_cast<InputDeviceType>(t);
    EXPECT_EQ(parse_device_type_key(device_type_key_name(type)), type);
  }
  EXPECT_EQ(input_device_type_display_name(InputDeviceType::switch_joycon_pair),
            "Nintendo Switch Joycon (Pair)");
  EXPECT_EQ(input_device_category(InputDeviceType::kbd_mouse), InputDeviceCategory::keyboard_mouse);
  EXPECT_EQ(input_device_category(InputDeviceType::throttle), InputDeviceCategory::joystick);
  EXPECT_EQ(input_device_category(InputDeviceType::gamecontroller_unknown), InputDeviceCategory::gamepad);
  EXPECT_EQ(input_device_category(static_cast<InputDeviceType>(23)), InputDeviceCategory::none);
  // The SDL gamepad types and the SDL2 controller types number the same devices differently: 7 is
  // switch_pro here but ps5 in the SDL2 function below. A number must go to the function for the
  // list it came from.
  EXPECT_EQ(input_device_type_from_sdl_gamepad_type(6), InputDeviceType::ps5);
  EXPECT_EQ(input_device_type_from_sdl_gamepad_type(7), InputDeviceType::switch_pro);
  EXPECT_EQ(input_device_type_from_sdl_gamepad_type(11), InputDeviceType::gamecontroller_unknown);
  EXPECT_EQ(input_device_type_from_sdl2_controller_type(7), InputDeviceType::ps5); // SDL2 numbering
  EXPECT_EQ(input_device_type_from_sdl2_controller_type(5), InputDeviceType::switch_pro);
  EXPECT_EQ(input_device_type_from_sdl2_controller_type(6), InputDeviceType::standard);
  EXPECT_EQ(input_device_type_from_sdl2_controller_type(0), InputDeviceType::gamecontroller_unknown);
  EXPECT_EQ(input_device_type_from_sdl_joystick_type(2), InputDeviceType::wheel_and_pedals);
  EXPECT_EQ(input_device_type_from_sdl_joystick_type(0), InputDeviceType::joystick_unknown);
  EXPECT_EQ(input_device_type_from_sdl_joystick_type(10), InputDeviceType::joystick_unknown);
}

TEST(InputBindingCodecs, DeviceHead) {
  // The parsed document is a temporary that ends with the lambda, so the returned pair must not
  // refer into it.
  auto read = [](const char* text) {
    return read_device_name_and_type(parse_toml_text(text).as_table(), "Unknown Joystick");
  };
  // An empty name counts as a missing one and takes the fallback.
  EXPECT_EQ(read("name = ''\n").first, "Unknown Joystick");
  EXPECT_EQ(read("name = 5\ntype = 5\n"),
            (std::pair<std::string, InputDeviceType>{"Unknown Joystick", InputDeviceType::unknown}));
  EXPECT_EQ(read("name = 'G29'\ntype = 'wheel-and-pedals'\n"),
            (std::pair<std::string, InputDeviceType>{"G29", InputDeviceType::wheel_and_pedals}));

  InputDeviceMapping head("Pad", "ID", InputDeviceType::ps4, 0);
  // An integer 1 is not a boolean, so the field keeps the 0 it was built with.
  read_hold_gear_after_press(head, parse_toml_text("hold_gear_after_press = 1\n").as_table());
  EXPECT_EQ(head.hold_gear_after_press, 0);
  read_hold_gear_after_press(head, parse_toml_text("hold_gear_after_press = true\n").as_table());
  EXPECT_EQ(head.hold_gear_after_press, 1);

  // write_toml merges into the table it is given: "name" is replaced, "type" is added and the
  // foreign key "other" stays.
  TomlTable table = parse_toml_text("other = 1\nname = 'old'\n").as_table();
  head.write_toml(table);
  EXPECT_EQ(table.at("other").as_integer(), 1);
  EXPECT_EQ(table.at("name").as_string().str, "Pad");
  EXPECT_EQ(table.at("type").as_string().str, "ps4");
  EXPECT_EQ(table.at("hold_gear_after_press").as_boolean(), true);
}

} // namespace
} // namespace tvl
