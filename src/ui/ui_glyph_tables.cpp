// The pictures of the interface's icon and input-prompt glyphs.
#include "ui/ui_glyphs.hpp"

#include <array>

namespace tvl::ui {

namespace {

using S = GlyphShape;

// Constant tables that say how each private-use code point is pictured: a shape plus an optional
// short label. Two accessors hand them out as spans; add_glyph_rects reserves a square cell in the
// atlas for each row before the atlas is built, and draw_glyphs afterwards finds the row again by
// code point and paints it. That lookup stops at the first match, so a code point should occur
// once per table. Prompts and icons stay apart because 0xE90D is a lettered button in one table
// and a check mark in the other, so each set needs its own font.
constexpr std::array prompt_pictures{
    // Generic and Xbox gamepads.
    GlyphPicture{0xEB11, S::circle, "A"},
    GlyphPicture{0xEB13, S::circle, "B"},
    GlyphPicture{0xEB2B, S::circle, "X"},
    GlyphPicture{0xEB2D, S::circle, "Y"},
    GlyphPicture{0xEB29, S::pill, "BK"},
    GlyphPicture{0xEB15, S::pill, "SEL"},
    GlyphPicture{0xEB54, S::circle, "G"},
    GlyphPicture{0xEB21, S::pill, "ST"},
    GlyphPicture{0xEB25, S::pill, "ST"},
    GlyphPicture{0xEB23, S::pill, "M"},
    GlyphPicture{0xEB57, S::stick, "L"},
    GlyphPicture{0xEB5D, S::stick, "R"},
    GlyphPicture{0xEB55, S::pill, "LB"},
    GlyphPicture{0xEB5B, S::pill, "RB"},
    GlyphPicture{0xEB4C, S::arrow_up, ""},
    GlyphPicture{0xEB30, S::arrow_down, ""},
    GlyphPicture{0xEB36, S::arrow_left, ""},
    GlyphPicture{0xEB3A, S::arrow_right, ""},
    GlyphPicture{0xEB62, S::stick, "LX"},
    GlyphPicture{0xEB67, S::stick, "LY"},
    GlyphPicture{0xEB6A, S::stick, "RX"},
    GlyphPicture{0xEB6F, S::stick, "RY"},
    GlyphPicture{0xEB59, S::trigger, "LT"},
    GlyphPicture{0xEB5F, S::trigger, "RT"},
    // PlayStation.
    GlyphPicture{0xE911, S::cross, ""},
    GlyphPicture{0xE907, S::ring, ""},
    GlyphPicture{0xE917, S::square, ""},
    GlyphPicture{0xE919, S::triangle, ""},
    GlyphPicture{0xE954, S::pill, "SEL"},
    GlyphPicture{0xE95A, S::pill, "SH"},
    GlyphPicture{0xE962, S::pill, "CR"},
    GlyphPicture{0xE956, S::pill, "ST"},
    GlyphPicture{0xE958, S::pill, "OP"},
    GlyphPicture{0xE968, S::pill, "OP"},
    GlyphPicture{0xE940, S::stick, "L3"},
    GlyphPicture{0xE941, S::stick, "R3"},
    GlyphPicture{0xE946, S::pill, "L1"},
    GlyphPicture{0xE94E, S::pill, "R1"},
    GlyphPicture{0xE944, S::pill, "L1"},
    GlyphPicture{0xE94C, S::pill, "R1"},
    GlyphPicture{0xE929, S::arrow_up, ""},
    GlyphPicture{0xE91C, S::arrow_down, ""},
    GlyphPicture{0xE922, S::arrow_left, ""},
    GlyphPicture{0xE926, S::arrow_right, ""},
    GlyphPicture{0xE964, S::pill, "MU"},
    GlyphPicture{0xE95C, S::pill, "TP"},
    GlyphPicture{0xE96A, S::pill, "TP"},
    GlyphPicture{0xE931, S::stick, "LX"},
    GlyphPicture{0xE936, S::stick, "LY"},
    GlyphPicture{0xE939, S::stick, "RX"},
    GlyphPicture{0xE93E, S::stick, "RY"},
    GlyphPicture{0xE94A, S::trigger, "L2"},
    GlyphPicture{0xE952, S::trigger, "R2"},
    // Nintendo.
    GlyphPicture{0xE90B, S::circle, "A"},
    GlyphPicture{0xE90D, S::circle, "B"},
    GlyphPicture{0xE986, S::circle, "X"},
    GlyphPicture{0xE984, S::circle, "Y"},
    GlyphPicture{0xE91E, S::circle, "+"},
    GlyphPicture{0xE90F, S::circle, "H"},
    GlyphPicture{0xE921, S::circle, "-"},
    GlyphPicture{0xEB43, S::stick, "L"},
    GlyphPicture{0xEB44, S::stick, "R"},
    GlyphPicture{0xE91B, S::pill, "L"},
    GlyphPicture{0xE924, S::pill, "R"},
    GlyphPicture{0xEA83, S::arrow_up, ""},
    GlyphPicture{0xE9CC, S::arrow_down, ""},
    GlyphPicture{0xEA7D, S::arrow_left, ""},
    GlyphPicture{0xEA82, S::arrow_right, ""},
    GlyphPicture{0xE9C3, S::arrow_up, ""},
    GlyphPicture{0xE9BC, S::arrow_down, ""},
    GlyphPicture{0xE9BF, S::arrow_left, ""},
    GlyphPicture{0xE9C2, S::arrow_right, ""},
    GlyphPicture{0xE92E, S::pill, "CAP"},
    GlyphPicture{0xEB2F, S::stick, "LX"},
    GlyphPicture{0xEB37, S::stick, "LY"},
    GlyphPicture{0xEB3C, S::stick, "RX"},
    GlyphPicture{0xEB41, S::stick, "RY"},
    GlyphPicture{0xE988, S::trigger, "ZL"},
    GlyphPicture{0xE98A, S::trigger, "ZR"},
    // Joysticks: an axis, and the numbers drawn over axis and hat glyphs.
    GlyphPicture{0xE98C, S::stick, ""},
    GlyphPicture{0xEBCA, S::digit, "0"},
    GlyphPicture{0xEBCD, S::digit, "1"},
    GlyphPicture{0xEBD0, S::digit, "2"},
    GlyphPicture{0xEBD3, S::digit, "3"},
    GlyphPicture{0xEBD6, S::digit, "4"},
    GlyphPicture{0xEBD9, S::digit, "5"},
    GlyphPicture{0xEBDC, S::digit, "6"},
    GlyphPicture{0xEBDF, S::digit, "7"},
    GlyphPicture{0xEBE2, S::digit, "8"},
    GlyphPicture{0xEBE5, S::digit, "9"},
};

// The question and exclamation rows live by their label: shape_cover gives no coverage for those
// shapes, so without the text their cells would stay blank. The check, x_mark and warning rows are
// drawn wholly from distances, and draw_label returns early on their empty label.
constexpr std::array icon_pictures{
    GlyphPicture{0xE90D, S::check, ""},     GlyphPicture{0xE90E, S::x_mark, ""},
    GlyphPicture{0xE915, S::question, "?"}, GlyphPicture{0xE918, S::exclamation, "!"},
    GlyphPicture{0xE91A, S::warning, ""},
};

} // namespace

// The array has static storage, so the span stays valid for the whole run and callers may keep it.
// Its length is deduced from the rows, so adding one needs no count to be changed.
std::span<const GlyphPicture> prompt_glyph_pictures() { return prompt_pictures; }
// The code points of both tables fit in 16 bits, the default width of the ImWchar they are cast to
// in add_glyph_rects and draw_glyphs; a larger one would be cut short there.
std::span<const GlyphPicture> icon_glyph_pictures() { return icon_pictures; }

} // namespace tvl::ui
