// The keyboard's key bindings and their defaults.
#include "core/keyboard_mouse_mapping.hpp"

#include "core/input_binding_tables.hpp"

namespace tvl {

// Holds keyboard bindings as a map from key code to action, filled from two default tables or by
// single binds. Each key has at most one action, while several keys may share one.
KeyboardMouseMapping::KeyboardMouseMapping() : InputDeviceMapping(1) {}

void KeyboardMouseMapping::bind_key(std::int32_t key_code, GameAction action) {
  key_actions[key_code] = action;
}

GameAction KeyboardMouseMapping::key_action(std::int32_t key_code) const {
  // Uses find because operator[] would insert an entry for every unbound key looked up.
  auto it = key_actions.find(key_code);
  return it == key_actions.end() ? GameAction::none : it->second;
}

KeyboardMouseMapping KeyboardMouseMapping::make_default() {
  KeyboardMouseMapping mapping;
  for (const auto& binding : input_tables::default_key_bindings) {
    mapping.bind_key(binding.key_code, binding.action);
  }
  // Bound second, so a key present in both tables ends up with its driving action.
  for (const auto& binding : input_tables::default_driving_keys)
    mapping.bind_key(binding.key_code, binding.action);
  return mapping;
}

} // namespace tvl
