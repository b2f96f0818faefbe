// Configuration keys, display names and bits of game actions and navigation keys.
#include "core/game_action.hpp"

#include <string>

#include "core/config_error.hpp"
#include "core/input_binding_tables.hpp"

namespace tvl {
namespace {
// Translates actions and navigation keys to file text, display text and bit masks. The name tables
// hold "none" at index 0, so value v sits at index v + 1 and parsing subtracts the 1 again. Key
// names throw for a value without an entry, whereas display names fall back to "Unknown" and the
// bit functions to 0.
constexpr std::string_view invalid_value_text = "Invalid configuration value provided";
}

std::string_view game_action_key_name(GameAction action) {
  auto v = static_cast<std::int32_t>(action);
  // The keypad actions 19..30 are valid enum values but have no table entry, so asking for their
  // key throws.
  if (v < -1 || v > 18) throw config_parse_error(std::string(invalid_value_text));
  return input_tables::game_action_names[static_cast<std::size_t>(v + 1)].key;
}

GameAction parse_game_action_key(std::string_view text) {
  // Index 0 can be left out because "none" and an unmatched text give the same result. For example
  // "gear_up" is found at index 13 and gives action 12.
  for (std::size_t i = 1; i < input_tables::game_action_names.size(); ++i) {
    if (input_tables::game_action_names[i].key == text) {
      return static_cast<GameAction>(static_cast<std::int32_t>(i) - 1);
    }
  }
  return GameAction::none;
}

std::string_view game_action_display_name(GameAction action) {
  auto v = static_cast<std::int32_t>(action);
  if (v < -1 || v > 18) return "Unknown";
  return input_tables::game_action_names[static_cast<std::size_t>(v + 1)].display;
}

std::string_view menu_nav_key_name(MenuNavKey key) {
  auto v = static_cast<std::int32_t>(key);
  if (v < -1 || v > 6) throw config_parse_error(std::string(invalid_value_text));
  return input_tables::menu_nav_names[static_cast<std::size_t>(v + 1)].key;
}

MenuNavKey parse_menu_nav_key(std::string_view text) {
  // An alias that the table does not hold; escape is written back as "escape".
  if (text == "options") return MenuNavKey::escape;
  for (std::size_t i = 1; i < input_tables::menu_nav_names.size(); ++i) {
    if (input_tables::menu_nav_names[i].key == text) {
      return static_cast<MenuNavKey>(static_cast<std::int16_t>(i) - 1);
    }
  }
  return MenuNavKey::none;
}

std::string_view menu_nav_display_name(MenuNavKey key) {
  auto v = static_cast<std::int32_t>(key);
  if (v < -1 || v > 6) return "Unknown";
  return input_tables::menu_nav_names[static_cast<std::size_t>(v + 1)].display;
}

std::uint16_t menu_nav_bit(MenuNavKey key) {
  auto v = static_cast<std::int32_t>(key);
  // Rejecting none here also keeps the shift below from getting a negative count, which is
  // undefined. Down, value 2, gives 4.
  if (v < 0 || v > 6) return 0;
  return static_cast<std::uint16_t>(1u << v);
}

std::uint32_t input_bit(std::int32_t index) {
  // Index 31 gives 0 too, so the top bit of the word is never set here.
  if (index < 0 || index > 30) return 0;
  return 1u << index;
}

} // namespace tvl
