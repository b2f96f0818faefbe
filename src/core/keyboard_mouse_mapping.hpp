// The keyboard-and-mouse binding record: key codes to game actions (held in memory only).
#pragma once

#include <cstdint>
#include <unordered_map>

#include "core/game_action.hpp"
#include "core/input_device_mapping.hpp"

namespace tvl {

struct KeyboardMouseMapping : InputDeviceMapping {
  KeyboardMouseMapping();

  // SDL key code -> action.
  std::unordered_map<std::int32_t, GameAction> key_actions;

  // Inserts, or replaces the action of a bound key.
  void bind_key(std::int32_t key_code, GameAction action);
  // The bound action, or none.
  GameAction key_action(std::int32_t key_code) const;
  bool empty() const { return key_actions.empty(); }

  // The newer game's phone keypad on the keypad and the digit row.
  static KeyboardMouseMapping make_default();
};

} // namespace tvl
