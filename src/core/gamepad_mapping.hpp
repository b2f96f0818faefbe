// The per-gamepad binding record with its defaults, and the gamepad's button and axis names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/axis_mapping.hpp"
#include "core/game_action.hpp"
#include "core/input_device_mapping.hpp"

namespace tvl {

// Gamepad buttons in the platform's order: south, east, west, north, back, guide, start, left
// stick, right stick, left shoulder, right shoulder, d-pad up, down, left, right, misc 1, four
// paddles, touchpad, misc 2..6.
inline constexpr std::size_t gamepad_button_count = 26;
// Left X, left Y, right X, right Y, left trigger, right trigger.
inline constexpr std::size_t gamepad_axis_count = 6;

namespace gamepad_button {
inline constexpr std::size_t south = 0, east = 1, west = 2, north = 3, back = 4, guide = 5, start = 6,
                             left_stick = 7, right_stick = 8, left_shoulder = 9, right_shoulder = 10,
                             dpad_up = 11, dpad_down = 12, dpad_left = 13, dpad_right = 14;
}
namespace gamepad_axis {
inline constexpr std::size_t left_x = 0, left_y = 1, right_x = 2, right_y = 3, left_trigger = 4,
                             right_trigger = 5;
}

// The platform's gamepad button and axis names as the configuration file keys them.
std::string_view gamepad_button_name(std::size_t button);
std::optional<std::size_t> parse_gamepad_button_name(std::string_view text);
std::string_view gamepad_axis_name(std::size_t axis);
std::optional<std::size_t> parse_gamepad_axis_name(std::string_view text);

struct GamepadMapping : InputDeviceMapping {
  // The empty record: every binding unset, hold-gear flag on.
  GamepadMapping();
  GamepadMapping(std::string name, std::string guid, InputDeviceType device_type);

  std::array<GameAction, gamepad_button_count> buttons;
  std::array<AxisMapping, gamepad_axis_count> axes{};
  std::array<MenuNavKey, gamepad_button_count> nav_buttons;

  // South action, east back, start escape, the d-pad as the four directions.
  void add_default_navigation();

  // A newly detected gamepad: the default driving bindings and navigation.
  static GamepadMapping make_default(const std::string& name, const std::string& guid,
                                     InputDeviceType device_type);

  friend bool operator==(const GamepadMapping&, const GamepadMapping&) = default;
};

} // namespace tvl
