// The enumerations the configuration file stores by name, their name codecs, and the
// multisample count snap.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/config_error.hpp"

namespace tvl {

enum class WindowMode : std::int32_t {
  windowed = 0,
  full_screen = 1,
  full_screen_borderless = 2,
};

enum class Language : std::uint8_t {
  english = 0,
  french = 1,
  german = 2,
  italian = 3,
  japanese = 4,
  spanish = 5,
};

// Installed data variants; the name of a variant is the set name of its data.
enum class GameVariant : std::uint8_t {
  none = 0,
  hillrn = 1,
  cragmoor = 2,
  neovis = 3,
  neoviste = 4,
  neovisse = 5,
};

enum class CarColor : std::uint8_t {
  red = 0,
  green = 1,
  blue = 2,
  purple = 3,
  yellow = 4,
  teal = 5,
  black = 6,
  orange = 7,
  white = 8,
};

enum class HudStyle : std::uint8_t {
  updated = 0,
  original = 1,
};

enum class SelectBackground : std::uint8_t {
  default_background = 0,
  mtn = 1,
};

// Raises std::runtime_error("Invalid configuration value provided") for a mode without a name.
std::string_view window_mode_name(WindowMode mode);
// Raises config_parse_error("Invalid configuration value provided") for an unknown name.
WindowMode parse_window_mode(std::string_view text);

// Names outside a table give value 0; values outside a table give the texts noted.
std::string_view language_key_name(Language language); // empty above 5
Language parse_language(std::string_view text);
std::string_view variant_key_name(GameVariant variant); // empty for none and above 5
GameVariant parse_variant(std::string_view text);
std::string_view car_color_key_name(CarColor color); // "red" above 8
CarColor parse_car_color(std::string_view text);
std::string_view hud_style_key_name(HudStyle style);
HudStyle parse_hud_style(std::string_view text);
std::string_view select_background_key_name(SelectBackground background);
SelectBackground parse_select_background(std::string_view text);

// Lowers a sample count to the largest of 1, 2, 4, ..., 64 that does not exceed it.
std::int32_t snap_msaa_samples(std::int32_t count);

} // namespace tvl
