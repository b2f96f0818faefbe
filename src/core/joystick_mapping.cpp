// Joystick binding records and the bindings a new joystick receives.
#include "core/joystick_mapping.hpp"

namespace tvl {

// Builds joystick binding records, either unbound or with default menu navigation. Button and axis
// bindings sit in vectors indexed by number, while hat bindings are keyed by hat and direction
// together.
JoystickMapping::JoystickMapping()
    : InputDeviceMapping(0), buttons(24, GameAction::none), axes(4), nav_buttons(4, MenuNavKey::none) {}

JoystickMapping::JoystickMapping(std::string name, std::string guid, InputDeviceType device_type)
    : InputDeviceMapping(std::move(name), std::move(guid), device_type, 0),
      buttons(24, GameAction::none),
      axes(4),
      nav_buttons(4, MenuNavKey::none),
      force_feedback(device_type == InputDeviceType::wheel_and_pedals) {}

void JoystickMapping::add_default_navigation() {
  // Makes index 9 valid for the writes below, since the constructors create only four entries; a
  // longer vector keeps its size.
  if (nav_buttons.size() < 10) nav_buttons.resize(10, MenuNavKey::none);
  nav_buttons[0] = MenuNavKey::action;
  nav_buttons[2] = MenuNavKey::back;
  nav_buttons[9] = MenuNavKey::escape;
  // try_emplace leaves an existing binding for the same hat and direction alone. Up on hat 0 has
  // key 0x0100, left 0x0800.
  nav_hats.try_emplace(make_hat_key(0, hat_up), MenuNavKey::up);
  nav_hats.try_emplace(make_hat_key(0, hat_left), MenuNavKey::left);
  nav_hats.try_emplace(make_hat_key(0, hat_down), MenuNavKey::down);
  nav_hats.try_emplace(make_hat_key(0, hat_right), MenuNavKey::right);
}

JoystickMapping JoystickMapping::make_default(const std::string& name, const std::string& guid,
                                              InputDeviceType device_type) {
  JoystickMapping mapping(name, guid, device_type);
  mapping.add_default_navigation();
  return mapping;
}

} // namespace tvl
