// SpriteFont: the proportional fonts whose characters the games print one HUD sprite each.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tvl::game {

// Sizes in texels of the font texture.
struct SpriteGlyph {
  unsigned char character = 0;
  // Also the cell width.
  std::uint8_t advance = 0;
  // Left column of the cell.
  std::uint8_t x = 0;
  // Top row of the cell, counted from the top of the texture.
  std::uint8_t row = 0;
};
static_assert(sizeof(SpriteGlyph) == 4);

struct SpriteFont {
  std::string_view texture_name;
  std::uint32_t texture_width = 256;
  // Glyph rows are measured down from it.
  std::uint32_t texture_height = 64;
  std::uint8_t line_height = 0;
  std::uint8_t space_advance = 0;
  std::span<const SpriteGlyph> glyphs;

  // The character's glyph; the table's first glyph for a character the table lacks.
  const SpriteGlyph& glyph(unsigned char character) const;
};

// "FONT1" and its coloured copies share the large table, "FONT3" has the small one.
extern const std::span<const SpriteGlyph> large_glyph_table;
extern const std::span<const SpriteGlyph> small_glyph_table;

// The fonts by number: 1 "FONT1", 3 "FONT3", 4 "FONT1RED", 5 "FONT1YEL"; null for any other.
const SpriteFont* sprite_font(int number);

} // namespace tvl::game
