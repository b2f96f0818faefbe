// The configuration's per-device binding stores: get-or-create and set.
#include "core/config.hpp"

namespace tvl {

// Keeps one binding record per device id and hands out references into the stored maps, so a
// change made through a reference changes the configuration itself. The two get-or-create methods
// build a default record the first time an id is asked for, while the two set methods replace the
// whole record. The keyboard and mouse share a single record, filled with defaults on demand.
JoystickMapping& Config::joystick_mapping(const std::string& id, const std::string& device_name,
                                          InputDeviceType device_type) {
  auto it = joystick_mappings.find(id);
  if (it != joystick_mappings.end()) {
    // Only an unknown type is filled in from the caller; a type already recorded wins over the one
    // passed in.
    if (it->second.device_type == InputDeviceType::unknown) it->second.device_type = device_type;
    return it->second;
  }
  return joystick_mappings.emplace(id, JoystickMapping::make_default(device_name, id, device_type))
      .first->second;
}

GamepadMapping& Config::gamepad_mapping(const std::string& id, const std::string& device_name,
                                        InputDeviceType device_type) {
  auto it = gamepad_mappings.find(id);
  if (it != gamepad_mappings.end()) {
    if (it->second.device_type == InputDeviceType::unknown) it->second.device_type = device_type;
    return it->second;
  }
  return gamepad_mappings.emplace(id, GamepadMapping::make_default(device_name, id, device_type))
      .first->second;
}

JoystickMapping& Config::set_joystick_mapping(const std::string& id, const JoystickMapping& mapping) {
  // try_emplace adds a blank record if the id is new and leaves an existing one alone; the
  // assignment below then overwrites either.
  JoystickMapping& entry = joystick_mappings.try_emplace(id).first->second;
  entry = mapping;
  return entry;
}

GamepadMapping& Config::set_gamepad_mapping(const std::string& id, const GamepadMapping& mapping) {
  GamepadMapping& entry = gamepad_mappings.try_emplace(id).first->second;
  entry = mapping;
  return entry;
}

KeyboardMouseMapping& Config::keyboard_mouse_mapping() {
  // The test runs on every call, so a record that has become empty gets the defaults again.
  if (keyboard_mouse_record.empty()) keyboard_mouse_record = KeyboardMouseMapping::make_default();
  return keyboard_mouse_record;
}

} // namespace tvl
