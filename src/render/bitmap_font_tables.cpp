// The 26 bitmap fonts of the games' 2D text: textures, glyph order, cell grids and edge tables.
#include "render/bitmap_font.hpp"

namespace tvl {

namespace {

// Holds the constant data needed to cut characters out of font textures: which characters a
// texture has, in what order, and where their cells lie. A character's position in its glyph
// string is its cell number, counted along rows of per_row cells from the origin x, y, so moving a
// character in a string makes it draw another cell. The three helpers build the table's entries
// and differ in how widths are given: one cell width, a list of edges, or a mark that they are
// still to be measured.
constexpr float digit8_edges[] = {0, 24, 46, 72, 96, 120, 144, 168, 192, 216, 240, 254};
// Twenty edges for the nineteen characters of seven_segment_glyphs: glyph i runs from edge i to
// edge i + 1, and the last edge only closes the last glyph. The first thirteen are 16 wide; the
// rest vary from 4 to 12.
constexpr float seven_segment_edges[] = {0,   16,  32,  48,  64,  80,  96,  112, 128, 144,
                                         160, 176, 192, 208, 212, 219, 226, 238, 244, 256};
// Eleven edges for ten digits: '0' is 7 wide, and '1' runs from 7 to 12, so it is 5 wide.
constexpr float small_number_edges[] = {0, 7, 12, 18, 23, 30, 35, 41, 47, 53, 60};

// Bytes 1 to 15 are icon glyphs; Latin-1 letters by code. Literals are split after each hex
// escape so that the next character is not read as part of it.
constexpr const char* seven_segment_glyphs = " 0123456789-)?:'\"`^";
constexpr const char* font_8x8_glyphs = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456879"
                                        "\x01\x02\x03\x04\x05\x06\x07"
                                        "#.:;/\\@!?*+%\"$~'&<>_=()"
                                        "\x07\x08\x09"
                                        "^"
                                        "\x0B\x0C\x0D\x0E\x0F"
                                        "-";
constexpr const char* font_12x12_glyphs = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                          "\x01\x03\x04\x06"
                                          "#.:;/\\@!?*+%\"$~'&<>_=()"
                                          "\xC0\xC1\xC4\xC8\xC9\xCA\xCD\xD1\xD3\xD6\xDC\xA1"
                                          "-";
// '0' stands apart from the other digits, at index 75, with '1' to '9' at 78 to 86, so a digit's
// place cannot be computed from that of '0'.
constexpr const char* grayled_glyphs =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz#.:;\"'$<>&@()!?/\\-=_*+%0"
    "\x01"
    "^123456789 ";
constexpr const char* font_lg_glyphs = "ABCDEFGHQRSTUVWX6789#.:;%\"$"
                                       "\xD1"
                                       "'&"
                                       "\xCA\xC9"
                                       "IJKLMNOPYZ012345/\\@!?*+-_=()"
                                       "\x01\x02\x03\xA1";
// The digits run from 1 to 0, so '0' has index 35, which at 16 cells a row is column 3 of row 2.
constexpr const char* font_med_glyphs = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890#.:;\"'$~<>&@()/\\-=_^*+%"
                                        "\xC0\xC1\xC4"
                                        "!"
                                        "\xA1\xC8\xC9\xCA\xD6\xD3\xD1\xCD\xDC"
                                        "?"
                                        "\xBF";
constexpr const char* font_4x6_glyphs = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789#.:;/\\@!?*+-%\"$~'&<>_=()";
constexpr const char* verdana_glyphs =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!@#$%^&*()_+|-=\\{}[]:;\"'<>?,./~";
// Not interchangeable with verdana_glyphs: '0' is at index 61 here but at 52 there, and the
// punctuation is ordered differently too.
constexpr const char* verdana2_glyphs =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890`~!@#$%^&*()-_+=|\\/?<>,.'\":;{}[]";

constexpr BitmapFontDesc fixed(const char* texture, const char* glyphs, float x, float y, std::uint16_t cw,
                               std::uint16_t ch, std::uint16_t per_row) {
  // Empty edges with a false last field mean that every glyph is cw wide.
  return BitmapFontDesc{texture, glyphs, x, y, {}, cw, ch, per_row, false};
}

constexpr BitmapFontDesc proportional(const char* texture, const char* glyphs, float x, float y,
                                      std::span<const float> edges, std::uint16_t cw, std::uint16_t ch,
                                      std::uint16_t per_row) {
  // The span does not own the edges, so they must outlive the descriptor, as the namespace-scope
  // arrays above do. It needs one edge more than there are glyphs.
  return BitmapFontDesc{texture, glyphs, x, y, edges, cw, ch, per_row, false};
}

// Fonts whose long proportional tables are measured on their textures when they are built.
constexpr BitmapFontDesc unmeasured(const char* texture, const char* glyphs, float x, float y,
                                    std::uint16_t cw, std::uint16_t ch, std::uint16_t per_row) {
  // The edges are empty here as in fixed(), so the true flag is all that tells the two kinds
  // apart.
  return BitmapFontDesc{texture, glyphs, x, y, {}, cw, ch, per_row, true};
}

} // namespace

// The array size is fixed by bitmap_font_count: an extra entry does not compile, while a missing
// one leaves an empty descriptor at the end. As an example of the grid, '3' of DIGIT1 starts at x
// = 1 + 3 x 12 = 37, y = 7, and '0' of KEYPADFONT, index 10 with 3 a row, is column 1 of row 3, at
// 20, 60.
const std::array<BitmapFontDesc, bitmap_font_count> bitmap_font_table = {
    fixed("FN_ZEROHOUR1", "abcdefghijklmnopqrstuvwxyz1234567890", 0, 0, 16, 10, 16),
    fixed("DIGIT1", "0123456789", 1, 7, 12, 17, 10),
    fixed("DIGIT2", "0123456789", 0, 0, 8, 16, 10),
    fixed("DIGIT3", "0123456789", 1, 7, 12, 17, 10),
    fixed("DIGIT5", "0123456789", 1, 7, 12, 17, 10),
    proportional("DIGIT8", "0123456789/", 0, 0, digit8_edges, 24, 32, 11),
    proportional("FN_SEVENSEG", seven_segment_glyphs, 0, 0, seven_segment_edges, 16, 32, 16),
    proportional("FN_SEVENSGA", seven_segment_glyphs, 0, 0, seven_segment_edges, 16, 32, 16),
    fixed("FONT_8X8", font_8x8_glyphs, 0, 0, 8, 8, 32),
    fixed("FONT_12X12", font_12x12_glyphs, 0, 0, 12, 12, 21),
    unmeasured("GRAYLED", grayled_glyphs, 3, 2, 20, 28, 8),
    fixed("FONT_LG", font_lg_glyphs, 0, 1, 32, 32, 8),
    fixed("FONT_MED", font_med_glyphs, 0, 1, 16, 16, 16),
    fixed("FONT_4X6", font_4x6_glyphs, 0, 0, 4, 6, 16),
    fixed("SPEEDO_FONT", "0123456789", 0, 0, 16, 16, 8),
    fixed("ODOMETER", "0g1h2i3j4k5l6m7n8o9paAbBcCdDeEfF", 0, 0, 12, 12, 2),
    fixed("BIG_NUMS", "12345678", 0, 0, 16, 16, 8),
    fixed("TINY_NUMS", "12345678", 0, 0, 8, 8, 8),
    fixed("FLAG", "01234", 1, 1, 15, 16, 5),
    fixed("AUTOSHIFT", "012", 1, 1, 40, 64, 3),
    fixed("SHIFTER", "01234", 1, 0, 51, 64, 5),
    fixed("BLIPS", " -", 0, 0, 8, 16, 2),
    proportional("SMALLNUMS", "0123456789", 0, 0, small_number_edges, 8, 8, 10),
    unmeasured("VERDANA", verdana_glyphs, 0, 0, 10, 26, 1),
    unmeasured("VERDANA2", verdana2_glyphs, 0, 1, 8, 20, 1),
    fixed("KEYPADFONT", "123456789*0#", 0, 0, 20, 20, 3),
};

} // namespace tvl
