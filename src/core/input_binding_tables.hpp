// The input vocabulary's name tables and the default binding tables of new devices.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/game_action.hpp"

namespace tvl::input_tables {

struct NameEntry {
  std::string_view key;
  std::string_view display;
};

// Actions -1..18 at index action + 1.
extern const std::array<NameEntry, 20> game_action_names;
// Navigation keys -1..6 at index key + 1.
extern const std::array<NameEntry, 8> menu_nav_names;
// Device types 0..22.
extern const std::array<NameEntry, 23> device_type_names;

extern const std::array<std::string_view, 26> gamepad_button_names;
extern const std::array<std::string_view, 6> gamepad_axis_names;

struct KeyBinding {
  std::int32_t key_code;
  GameAction action;
};
// The newer game's phone keypad, in insertion order.
extern const std::array<KeyBinding, 26> default_key_bindings;
// Driving keys, so that both games can be played from the keyboard alone: arrows for the pedals
// and the wheel, with the gears, views and buttons on keys of their own.
extern const std::array<KeyBinding, 14> default_driving_keys;

struct ButtonBinding {
  std::size_t button;
  GameAction action;
};
extern const std::array<ButtonBinding, 10> default_gamepad_buttons;

} // namespace tvl::input_tables
