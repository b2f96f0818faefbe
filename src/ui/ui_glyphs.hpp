// The icon and input-prompt glyphs of the interface's private-use code points, drawn into the
// font atlas at start-up from a few shapes and short labels.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <span>

namespace tvl::ui {

enum class GlyphShape : std::uint8_t {
  circle,   // face buttons
  pill,     // shoulder, menu and other named buttons
  stick,    // sticks and stick buttons
  trigger,  // triggers
  arrow_up, // d-pad and hat directions
  arrow_right,
  arrow_down,
  arrow_left,
  cross, // the PlayStation face symbols
  ring,
  square,
  triangle,
  digit, // a small number in the top-left corner, drawn over another glyph
  check, // icons
  x_mark,
  question,
  exclamation,
  warning,
};

struct GlyphPicture {
  char32_t code_point;
  GlyphShape shape;
  // Short text inside the shape ("A", "LB", "L2"...); empty for pure shapes.
  const char* label;
};

// Every prompt glyph and every icon glyph the interface draws.
std::span<const GlyphPicture> prompt_glyph_pictures();
std::span<const GlyphPicture> icon_glyph_pictures();

// Before the atlas is built: a custom glyph of the font's size for each picture.
void add_glyph_rects(ImFontAtlas* atlas, ImFont* font, std::span<const GlyphPicture> pictures);
// After it is built: draws the pictures into the atlas, labels taken from label_font's glyphs.
void draw_glyphs(ImFontAtlas* atlas, ImFont* font, ImFont* label_font,
                 std::span<const GlyphPicture> pictures);

} // namespace tvl::ui
