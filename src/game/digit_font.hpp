// DigitFont: the ten sheets of equally sized digit cells that one HUD sprite switches between.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "assets/asset_handle.hpp"

namespace tvl::game {

class HudSprite;

// A digit sprite's words: param bits 4-7 name the font, param bit 8 is set once a digit was
// shown; state bits 0-3 hold the font whose texture the sprite shows, bits 4-7 the digit.
class DigitFont {
public:
  static constexpr int count = 10;
  // 1: cell = digit % 10; 4: cell = the value passed (low byte).
  static constexpr std::int64_t cell_is_digit = 1;
  static constexpr std::int64_t cell_is_value = 4;

  DigitFont() = default;
  DigitFont(std::int32_t index, std::int64_t kind, std::int32_t cell_width, std::int32_t cell_height);

  // Looks every font's texture up among the loaded groups; no_asset where none has it.
  static void resolve_textures();
  // Shows the digit when the sprite's param names this font; false otherwise.
  bool apply_to_sprite(HudSprite& sprite, std::int32_t digit);

  std::string texture_name;
  std::int32_t index = 0;
  std::int64_t kind = cell_is_digit;
  std::int32_t cell_width = 0;
  std::int32_t cell_height = 0;
  // 0 until resolved, no_asset when the texture is missing.
  AssetHandle handle = 0;
};

// Main thread only: the ten fonts, built at program start.
extern std::array<DigitFont, DigitFont::count> digit_fonts;

// Builds the ten fonts afresh (handles 0).
void init_digit_fonts();
// Font 0..9; std::out_of_range for any other index.
DigitFont& digit_font(int index);

} // namespace tvl::game
