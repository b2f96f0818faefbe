// The per-joystick binding record with its defaults.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/axis_mapping.hpp"
#include "core/force_feedback_settings.hpp"
#include "core/game_action.hpp"
#include "core/input_device_mapping.hpp"

namespace tvl {

// Hat index in the low byte, one direction bit (up 1, right 2, down 4, left 8) in the high byte.
using HatKey = std::uint16_t;

inline constexpr std::uint8_t hat_up = 1;
inline constexpr std::uint8_t hat_right = 2;
inline constexpr std::uint8_t hat_down = 4;
inline constexpr std::uint8_t hat_left = 8;

constexpr HatKey make_hat_key(std::uint8_t hat, std::uint8_t direction) {
  return static_cast<HatKey>(hat | (direction << 8));
}

struct JoystickMapping : InputDeviceMapping {
  // The unnamed record: no bindings, force feedback on.
  JoystickMapping();
  // Force feedback on only for wheels.
  JoystickMapping(std::string name, std::string guid, InputDeviceType device_type);

  std::vector<GameAction> buttons; // by button number; none = unbound
  std::vector<AxisMapping> axes;   // by axis number
  std::unordered_map<HatKey, GameAction> hats;
  std::vector<MenuNavKey> nav_buttons; // by button number, used in UI mode
  std::unordered_map<HatKey, MenuNavKey> nav_hats;
  ForceFeedbackSettings force_feedback{true};

  // Button 0 action, button 2 back, button 9 escape, hat 0 as the four directions; bindings
  // already there stay.
  void add_default_navigation();

  // A newly detected joystick: no game bindings, the default navigation.
  static JoystickMapping make_default(const std::string& name, const std::string& guid,
                                      InputDeviceType device_type);

  friend bool operator==(const JoystickMapping&, const JoystickMapping&) = default;
};

} // namespace tvl
