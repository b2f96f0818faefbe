// The bindable game actions and menu navigation keys with their configuration keys, display
// names and bits.
#pragma once

#include <cstdint>
#include <string_view>

namespace tvl {

// Bit numbers of the input manager's action words; -1 = none.
enum class GameAction : std::int32_t {
  none = -1,
  gear_reverse = 0,
  gear1 = 1,
  gear2 = 2,
  gear3 = 3,
  gear4 = 4,
  view1 = 5,
  view2 = 6,
  view3 = 7,
  abort = 8,
  radio = 9,
  start = 10,
  quit = 11,
  gear_up = 12,
  gear_down = 13,
  accelerator = 14,
  brake = 15,
  clutch = 16,
  steer_left = 17,
  steer_right = 18,
  // The newer game's phone keypad; bound by the keyboard defaults only, never stored.
  keypad_1 = 19,
  keypad_2 = 20,
  keypad_3 = 21,
  keypad_4 = 22,
  keypad_5 = 23,
  keypad_6 = 24,
  keypad_7 = 25,
  keypad_8 = 26,
  keypad_9 = 27,
  keypad_0 = 28,
  keypad_star = 29,
  keypad_hash = 30,
};

// Bit numbers of the navigation words; -1 = none.
enum class MenuNavKey : std::int16_t {
  none = -1,
  up = 0,
  right = 1,
  down = 2,
  left = 3,
  action = 4,
  back = 5,
  escape = 6,
};

// Raises config_parse_error for an action without a key (outside -1..18).
std::string_view game_action_key_name(GameAction action);
// Exact, case-sensitive; "none" and unknown texts give none.
GameAction parse_game_action_key(std::string_view text);
// "Unknown" outside -1..18.
std::string_view game_action_display_name(GameAction action);

// Raises config_parse_error outside -1..6.
std::string_view menu_nav_key_name(MenuNavKey key);
// "options" also reads as escape; unknown texts and "none" give none.
MenuNavKey parse_menu_nav_key(std::string_view text);
// "Unknown" outside -1..6.
std::string_view menu_nav_display_name(MenuNavKey key);
// 1 << key for 0..6, else 0.
std::uint16_t menu_nav_bit(MenuNavKey key);
// 1 << index for 0..30, else 0.
std::uint32_t input_bit(std::int32_t index);
// The action's bit in the action words; none has none.
constexpr std::uint32_t action_bit(GameAction action) {
  const auto index = static_cast<std::int32_t>(action);
  return index < 0 || index > 30 ? 0u : 1u << index;
}

} // namespace tvl
