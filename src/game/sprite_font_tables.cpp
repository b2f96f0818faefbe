// Glyph tables of the sprite fonts and the four fonts built on them.
#include <array>

#include "game/sprite_font.hpp"

namespace tvl::game {

namespace {

// Lower-case letters share the cells of the capitals; '{' and '}' are the name entry's delete
// and end symbols.
constexpr std::array<SpriteGlyph, 73> large_glyphs{{
    {'!', 9, 101, 32},  {'(', 5, 214, 32},  {')', 5, 230, 32},  {'+', 11, 195, 32}, {'-', 16, 80, 32},
    {'.', 9, 69, 32},   {'0', 16, 0, 0},    {'1', 16, 16, 0},   {'2', 16, 32, 0},   {'3', 16, 48, 0},
    {'4', 16, 64, 0},   {'5', 16, 80, 0},   {'6', 16, 96, 0},   {'7', 16, 112, 0},  {'8', 16, 128, 0},
    {'9', 15, 144, 0},  {':', 9, 164, 32},  {'?', 15, 112, 32}, {'@', 16, 176, 32}, {'A', 15, 160, 0},
    {'B', 16, 176, 0},  {'C', 15, 192, 0},  {'D', 16, 208, 0},  {'E', 16, 224, 0},  {'F', 16, 240, 0},
    {'G', 16, 0, 16},   {'H', 16, 16, 16},  {'I', 9, 36, 16},   {'J', 15, 48, 16},  {'K', 16, 64, 16},
    {'L', 15, 80, 16},  {'M', 16, 96, 16},  {'N', 16, 112, 16}, {'O', 15, 128, 16}, {'P', 15, 144, 16},
    {'Q', 15, 160, 16}, {'R', 15, 176, 16}, {'S', 16, 192, 16}, {'T', 15, 208, 16}, {'U', 15, 224, 16},
    {'V', 15, 240, 16}, {'W', 16, 0, 32},   {'X', 15, 17, 32},  {'Y', 16, 32, 32},  {'Z', 16, 48, 32},
    {'a', 16, 160, 0},  {'b', 16, 176, 0},  {'c', 15, 192, 0},  {'d', 16, 208, 0},  {'e', 16, 224, 0},
    {'f', 16, 240, 0},  {'g', 16, 0, 16},   {'h', 16, 16, 16},  {'i', 9, 36, 16},   {'j', 16, 48, 16},
    {'k', 16, 64, 16},  {'l', 15, 80, 16},  {'m', 16, 96, 16},  {'n', 16, 112, 16}, {'o', 16, 128, 16},
    {'p', 15, 144, 16}, {'q', 15, 160, 16}, {'r', 15, 176, 16}, {'s', 16, 192, 16}, {'t', 15, 208, 16},
    {'u', 16, 224, 16}, {'v', 15, 240, 16}, {'w', 16, 0, 32},   {'x', 16, 16, 32},  {'y', 16, 32, 32},
    {'z', 16, 48, 32},  {'{', 16, 128, 32}, {'}', 47, 0, 48},
}};

// Only 19 capitals: D, K, L, Q, X, Y and Z, lower-case letters, digits and signs have no entry,
// and SpriteFont::glyph answers those with the first one, 'A'. Moving 'A' would change that
// fallback; the order of the others does not affect the lookup, which compares characters one by
// one.
constexpr std::array<SpriteGlyph, 19> small_glyphs{{
    {'A', 33, 1, 0},    {'B', 26, 34, 0},   {'C', 25, 60, 0},   {'E', 22, 85, 0},   {'F', 23, 107, 0},
    {'G', 27, 130, 0},  {'H', 28, 157, 0},  {'I', 13, 185, 0},  {'J', 17, 198, 0},  {'M', 37, 215, 0},
    {'N', 27, 0, 34},   {'O', 31, 27, 34},  {'P', 26, 58, 34},  {'R', 26, 84, 34},  {'S', 23, 110, 34},
    {'T', 24, 135, 34}, {'U', 26, 159, 34}, {'V', 29, 186, 34}, {'W', 40, 215, 34},
}};

} // namespace

// The extern declaration in the header gives this const object external linkage; without that
// include it would be local to this file. The span copies nothing and points into the array, which
// lives as long as the program.
const std::span<const SpriteGlyph> large_glyph_table{large_glyphs};
const std::span<const SpriteGlyph> small_glyph_table{small_glyphs};

// The fonts are function-local statics, so a returned pointer stays valid while the program runs
// and a number gives the same pointer each time.
const SpriteFont* sprite_font(int number) {
  // The three fonts on large_glyphs differ only in texture name, so their textures must share one
  // cell layout. Neither table has an entry for the space; its width stands apart in
  // space_advance, 16 here and 20 for font3.
  static const SpriteFont font1{"FONT1", 256, 64, 16, 16, large_glyphs};
  static const SpriteFont font1_red{"FONT1RED", 256, 64, 16, 16, large_glyphs};
  static const SpriteFont font1_yellow{"FONT1YEL", 256, 64, 16, 16, large_glyphs};
  static const SpriteFont font3{"FONT3", 256, 64, 32, 20, small_glyphs};
  switch (number) {
    case 1: return &font1;
    case 3: return &font3;
    case 4: return &font1_red;
    case 5: return &font1_yellow;
    default: return nullptr;
  }
}

} // namespace tvl::game
