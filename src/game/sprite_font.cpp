// Glyph lookup of the sprite fonts.
#include "game/sprite_font.hpp"

namespace tvl::game {

const SpriteGlyph& SpriteFont::glyph(unsigned char character) const {
  for (const SpriteGlyph& g : glyphs) {
    if (g.character == character) return g;
  }
  return glyphs.front();
}

} // namespace tvl::game
