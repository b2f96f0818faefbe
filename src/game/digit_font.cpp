// The ten digit fonts and the digit protocol of digit sprites.
#include "game/digit_font.hpp"

#include <fmt/format.h>

#include "assets/decoded_texture.hpp"
#include "assets/object_loader_registry.hpp"
#include "game/hud_sprite.hpp"

namespace tvl::game {

namespace {

// Builds the ten fonts from a table of cell kinds and sizes, and lets a HUD sprite show a digit
// from the font its param names. The fonts start without textures; resolve_textures fills in the
// handles, and apply_to_sprite looks a texture up itself while the handle is not valid. The
// sprite's state remembers the font and digit shown, so repeating a digit sets no new cell.
struct DigitFontRow {
  std::int64_t kind;
  std::int32_t cell_width;
  std::int32_t cell_height;
};

constexpr std::array<DigitFontRow, DigitFont::count> digit_font_rows{{{DigitFont::cell_is_value, 22, 17},
                                                                      {DigitFont::cell_is_digit, 12, 32},
                                                                      {DigitFont::cell_is_digit, 8, 16},
                                                                      {DigitFont::cell_is_digit, 12, 32},
                                                                      {DigitFont::cell_is_digit, 8, 16},
                                                                      {DigitFont::cell_is_digit, 12, 32},
                                                                      {DigitFont::cell_is_digit, 32, 38},
                                                                      {DigitFont::cell_is_digit, 32, 64},
                                                                      {DigitFont::cell_is_digit, 24, 32},
                                                                      {DigitFont::cell_is_digit, 32, 32}}};

std::array<DigitFont, DigitFont::count> make_digit_fonts() {
  std::array<DigitFont, DigitFont::count> fonts;
  for (int i = 0; i < DigitFont::count; ++i) {
    const DigitFontRow& r = digit_font_rows[std::size_t(i)];
    fonts[std::size_t(i)] = DigitFont(i, r.kind, r.cell_width, r.cell_height);
  }
  return fonts;
}

} // namespace

// Filled during static initialisation; the row table is constexpr, so it is ready by then.
std::array<DigitFont, DigitFont::count> digit_fonts = make_digit_fonts();

DigitFont::DigitFont(std::int32_t font_index, std::int64_t cell_kind, std::int32_t width, std::int32_t height)
    : texture_name(fmt::format("DIGIT{:1d}", font_index)),
      index(font_index),
      kind(cell_kind),
      cell_width(width),
      cell_height(height) {}

void DigitFont::resolve_textures() {
  for (DigitFont& font : digit_fonts) {
    const DecodedTexture* texture = find_texture(font.texture_name, 0);
    // Written for a missing texture too, so a handle from an earlier load is not kept.
    font.handle = texture != nullptr ? texture->handle : no_asset;
  }
}

bool DigitFont::apply_to_sprite(HudSprite& sprite, std::int32_t digit) {
  const std::int64_t f = (sprite.param >> 4) & 0xf;
  if (f != index) return false;
  // A new font or an invalid handle binds the texture again, and the cell is then set even for the
  // same digit, since the old cell belonged to another sheet.
  if ((sprite.state & 0xf) != f || !asset_handle_valid(handle)) {
    sprite.state = (sprite.state & 0xfff0) | f;
    sprite.handle = handle;
    if (!asset_handle_valid(handle)) {
      // The font bits are already stored, but the handle is still invalid, so the next call comes
      // back here and tries again.
      const DecodedTexture* texture = find_texture(texture_name, 0);
      // Left without a texture: the sprite is not refreshed and not drawn.
      if (texture == nullptr) return true;
      handle = texture->handle;
      sprite.handle = handle;
    }
    sprite.texture_name = texture_name;
  } else if ((digit & 0xf) == ((sprite.state >> 4) & 0xf) && (sprite.param & 0xf00) != 0) {
    // The param test matters: without it a sprite whose state is still 0 would pass for one
    // already showing digit 0.
    return true;
  }
  // Clears bits 4-7, then stores the digit's low four bits there: 7 becomes 0x70.
  sprite.state = (sprite.state & 0xff0f) | ((std::int64_t{digit} << 4) & 0xff);
  sprite.param |= 0x100;
  const std::int32_t value = digit & 0xff;
  sprite.set_cell(kind == cell_is_digit ? value % 10 : value, cell_width, cell_height);
  return true;
}

void init_digit_fonts() { digit_fonts = make_digit_fonts(); }

DigitFont& digit_font(int index) { return digit_fonts.at(std::size_t(index)); }

} // namespace tvl::game
