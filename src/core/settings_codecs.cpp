// Names of the configuration's enumerations and the multisample count snap.
#include "core/settings_codecs.hpp"

#include <array>
#include <stdexcept>

namespace tvl {
namespace {

// Translates settings between enumeration values and the names kept in the configuration.
// Language, variant and car colour use the numeric value as an index into a name table, so table
// order must follow the enumerators. The two-valued settings test for one name and take everything
// else as the other. Window modes are spelled out case by case and are the only ones that throw on
// an unknown value or name.
constexpr std::string_view invalid_value_text = "Invalid configuration value provided";

constexpr std::array<std::string_view, 6> language_names = {"english", "french",   "german",
                                                            "italian", "japanese", "spanish"};
// Slot 0 stands for GameVariant::none, which has no name.
constexpr std::array<std::string_view, 6> variant_names = {"",       "hillrn",   "cragmoor",
                                                           "neovis", "neoviste", "neovisse"};
constexpr std::array<std::string_view, 9> car_color_names = {"red",  "green", "blue",   "purple", "yellow",
                                                             "teal", "black", "orange", "white"};

// Index of text in names, else 0.
template <std::size_t N>
std::size_t index_of(const std::array<std::string_view, N>& names, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (!names[i].empty() && names[i] == text) return i;
  }
  // 0 is both the first entry and the answer for unknown text: "english" and "klingon" both give
  // Language::english. The match is exact, so "French" gives English too.
  return 0;
}

} // namespace

std::string_view window_mode_name(WindowMode mode) {
  switch (mode) {
    case WindowMode::windowed: return "windowed";
    case WindowMode::full_screen: return "full_screen";
    case WindowMode::full_screen_borderless: return "full_screen_borderless";
  }
  // Reached by a number cast to WindowMode that is none of the three modes.
  throw std::runtime_error(std::string(invalid_value_text));
}

WindowMode parse_window_mode(std::string_view text) {
  // Two names are accepted per line here and below, but window_mode_name gives back the first, so
  // saving replaces the other spelling.
  if (text == "windowed" || text == "windowed_maximized") return WindowMode::windowed;
  if (text == "full_screen") return WindowMode::full_screen;
  if (text == "full_screen_borderless" || text == "full_screen_windowed") {
    return WindowMode::full_screen_borderless;
  }
  throw config_parse_error(std::string(invalid_value_text));
}

std::string_view language_key_name(Language language) {
  auto i = static_cast<std::size_t>(language);
  return i < language_names.size() ? language_names[i] : std::string_view{};
}

Language parse_language(std::string_view text) {
  return static_cast<Language>(index_of(language_names, text));
}

std::string_view variant_key_name(GameVariant variant) {
  auto i = static_cast<std::size_t>(variant);
  return i < variant_names.size() ? variant_names[i] : std::string_view{};
}

GameVariant parse_variant(std::string_view text) {
  return static_cast<GameVariant>(index_of(variant_names, text));
}

std::string_view car_color_key_name(CarColor color) {
  auto i = static_cast<std::size_t>(color);
  // Unlike the two tables above, an out-of-range colour still gets a name, so the caller never
  // writes an empty one.
  return i < car_color_names.size() ? car_color_names[i] : car_color_names[0];
}

CarColor parse_car_color(std::string_view text) {
  return static_cast<CarColor>(index_of(car_color_names, text));
}

std::string_view hud_style_key_name(HudStyle style) {
  return style == HudStyle::original ? "original" : "updated";
}

HudStyle parse_hud_style(std::string_view text) {
  return text == "original" ? HudStyle::original : HudStyle::updated;
}

std::string_view select_background_key_name(SelectBackground background) {
  return background == SelectBackground::mtn ? "mtn" : "default";
}

SelectBackground parse_select_background(std::string_view text) {
  return text == "mtn" ? SelectBackground::mtn : SelectBackground::default_background;
}

std::int32_t snap_msaa_samples(std::int32_t count) {
  // Tested from the top down, so the first hit is the largest step that fits: 12 fails 16 and
  // gives 8.
  if (count >= 64) return 64;
  if (count >= 32) return 32;
  if (count >= 16) return 16;
  if (count >= 8) return 8;
  if (count >= 4) return 4;
  // Zero and negative counts end here as 1, leaving 2 and 3 for the line below.
  if (count < 2) return 1;
  return 2;
}

} // namespace tvl
