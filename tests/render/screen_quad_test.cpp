// Screen-quad builders and bitmap-font glyph tables, worked out from their rules.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "assets/texture_format.hpp"
#include "render/bitmap_font.hpp"
#include "support/game_data/font_data.hpp"
#include "render/screen_quad.hpp"
#include "render/view_state.hpp"

namespace tvl {
namespace {

struct MirrorGuard {
  explicit MirrorGuard(std::uint8_t flag) { screen_mirror_flag = flag; }
  ~MirrorGuard() { screen_mirror_flag = 0; }
};

TEST(ScreenQuad, CentredQuadClipsLeftAndTopOnlyAndMirrors) {
  ScreenQuad q;
  // Past the left edge: starts at 0 with u0 = 64 + 10 x 64 / 20.
  make_centered_quad(q, 7, 10, 100, 20, 10, 128, 128, 64, 32, 0xFFFFFFFFu, 0x1);
  EXPECT_EQ(q.texture, 7u);
  EXPECT_EQ(q.flags, 0x1);
  EXPECT_FLOAT_EQ(q.vertices[0].x, 0.0f);
  EXPECT_FLOAT_EQ(q.vertices[0].u, 96.0f);
  EXPECT_FLOAT_EQ(q.vertices[2].x, 30.0f);
  EXPECT_FLOAT_EQ(q.vertices[2].u, 192.0f);
  // Corner order and v growing toward y0.
  EXPECT_FLOAT_EQ(q.vertices[0].y, 110.0f);
  EXPECT_FLOAT_EQ(q.vertices[1].y, 90.0f);
  EXPECT_FLOAT_EQ(q.vertices[0].v, 96.0f);
  EXPECT_FLOAT_EQ(q.vertices[1].v, 160.0f);
  EXPECT_FLOAT_EQ(q.vertices[3].w, 1.0f);
  // Past the top edge: y0 := 0 and v high shrinks; the right edge is never clipped.
  make_centered_quad(q, 7, 630, 5, 20, 10, 128, 128, 64, 32, 0, 0);
  EXPECT_FLOAT_EQ(q.vertices[1].y, 0.0f);
  EXPECT_FLOAT_EQ(q.vertices[1].v, 160.0f - 5.0f * 32.0f / 10.0f);
  EXPECT_FLOAT_EQ(q.vertices[2].x, 650.0f);

  MirrorGuard mirror(1);
  make_centered_quad(q, 7, 120, 100, 20, 10, 128, 128, 64, 32, 0, 0);
  EXPECT_FLOAT_EQ(q.vertices[0].x, 540.0f);
  EXPECT_FLOAT_EQ(q.vertices[2].x, 500.0f);
}

TEST(ScreenQuad, ClippedCentredQuadClipsAllEdgesInWindowPixels) {
  ClippedScreenQuad c;
  c.quad.texture = 99;
  make_clipped_centered_quad(c, 7, 800, 600, 900, 100, 20, 10, 1.0f, 128, 128, 64, 32, 0, 0);
  EXPECT_EQ(c.visible, 0);
  EXPECT_EQ(c.quad.texture, 99u) << "an off-screen quad leaves the record untouched";

  make_clipped_centered_quad(c, 7, 800, 600, 790, 595, 20, 10, 2.0f, 128, 128, 64, 32, 0, 0x2);
  ASSERT_EQ(c.visible, 1);
  EXPECT_EQ(c.quad.flags, 0x42);
  EXPECT_FLOAT_EQ(c.quad.vertices[2].x, 799.75f);
  EXPECT_FLOAT_EQ(c.quad.vertices[2].u, 192.0f - (810.0f - 799.75f) * 64.0f / 20.0f);
  EXPECT_FLOAT_EQ(c.quad.vertices[0].y, 599.75f);
  EXPECT_FLOAT_EQ(c.quad.vertices[0].v, 96.0f + (605.0f - 599.75f) * 32.0f / 10.0f);
  EXPECT_FLOAT_EQ(c.quad.vertices[0].w, 2.0f);
}

TEST(ScreenQuad, RotatedQuadTextureSpanFollowsItsShape) {
  ScreenQuad q;
  make_rotated_screen_quad(q, 3, 0.0f, 0.0f, 64, 32, 0, 1.0f);
  EXPECT_FLOAT_EQ(q.vertices[3].u, 255.5f);
  EXPECT_FLOAT_EQ(q.vertices[0].x, 320.0f - 80.0f);
  EXPECT_FLOAT_EQ(q.vertices[0].y, 240.0f + 40.0f);
  make_rotated_screen_quad(q, 3, 0.0f, 0.0f, 32, 64, 0, 0.5f);
  EXPECT_FLOAT_EQ(q.vertices[3].u, 127.75f);
  EXPECT_FLOAT_EQ(q.vertices[3].v, 127.75f);
  // A quarter turn puts corner 2 (+a, +b) at (320 + b, 240 - a).
  make_rotated_screen_quad(q, 3, 1.5707964f, 0.0f, 32, 64, 0, 1.0f);
  EXPECT_NEAR(q.vertices[2].x, 320.0f + 80.0f, 1e-3);
  EXPECT_NEAR(q.vertices[2].y, 240.0f - 40.0f, 1e-3);
}

TEST(ScreenQuad, SolidQuadRampsAlphaAndMirrorsAboutItsSpace) {
  ScreenQuad q;
  make_solid_quad(q, 100, 50, -20, 10, 0xAA123456u, 0x10, 0xF0, 0);
  EXPECT_EQ(q.texture, plain_texture);
  EXPECT_FLOAT_EQ(q.vertices[0].x, 80.0f);
  EXPECT_EQ(q.vertices[0].color, 0x10123456u);
  EXPECT_EQ(q.vertices[3].color, 0xF0123456u);
  EXPECT_FLOAT_EQ(q.vertices[1].u, 1.0f);

  MirrorGuard mirror(1);
  const float width = view_state.screen_width;
  view_state.screen_width = 1000.0f;
  make_solid_quad(q, 100, 50, 20, 10, 0, 255, 255, 0);
  EXPECT_FLOAT_EQ(q.vertices[0].x, 560.0f);
  make_solid_quad(q, 100, 50, 20, 10, 0, 255, 255, 0x40);
  EXPECT_FLOAT_EQ(q.vertices[0].x, 920.0f);
  view_state.screen_width = width;
}

TEST(ScreenQuad, RotatedClippedQuadMovesTextureCornersAlongClippedEdges) {
  const ViewState saved = view_state;
  view_state.screen_width = 200.0f;
  view_state.screen_height = 100.0f;
  ClippedScreenQuad c;
  make_rotated_clipped_quad(c, 5, 300, 50, 10, 10, 1.0f, 128, 128, 16, 16, 0.0f, 0);
  EXPECT_EQ(c.visible, 0);
  // Angle 0: A = (tu - r, tv - r), C = (tu + r, tv - r); half the width clipped on the left.
  make_rotated_clipped_quad(c, 5, 0, 50, 10, 10, 1.0f, 128, 128, 16, 16, 0.0f, 0);
  ASSERT_EQ(c.visible, 1);
  EXPECT_EQ(c.quad.flags, 0x40);
  EXPECT_FLOAT_EQ(c.quad.vertices[0].x, 0.0f);
  EXPECT_NEAR(c.quad.vertices[0].u, 128.0f, 1e-3);
  EXPECT_NEAR(c.quad.vertices[0].v, 112.0f, 1e-3);
  EXPECT_NEAR(c.quad.vertices[2].u, 144.0f, 1e-3);
  view_state = saved;
}

// A texture description with just the fields a font reads.
DecodedTexture font_texture(std::uint16_t width, std::uint16_t height) {
  DecodedTexture t;
  t.handle = make_asset_handle(3, 4);
  t.width = width;
  t.height = height;
  t.s_scale = 1.0f / 256.0f;
  t.t_scale = 1.0f / 256.0f;
  return t;
}

const BitmapFontDesc& font_named(std::string_view name) {
  for (const BitmapFontDesc& d : bitmap_font_table) {
    if (d.texture_name == name) return d;
  }
  throw std::runtime_error("no such font");
}

TEST(BitmapFont, TableGlyphStringsMatchTheirGridsAndEdgeTables) {
  struct Count {
    const char* name;
    std::size_t glyphs;
  };
  for (const Count& c :
       {Count{"FONT_8X8", 76}, Count{"FONT_12X12", 76}, Count{"GRAYLED", 88}, Count{"FONT_LG", 64},
        Count{"FONT_MED", 74}, Count{"FONT_4X6", 60}, Count{"VERDANA", 93}, Count{"VERDANA2", 94},
        Count{"FN_SEVENSEG", 19}, Count{"ODOMETER", 32}}) {
    EXPECT_EQ(font_named(c.name).glyphs.size(), c.glyphs) << c.name;
  }
  for (const BitmapFontDesc& d : bitmap_font_table) {
    if (!d.edges.empty()) EXPECT_EQ(d.edges.size(), d.glyphs.size() + 1) << d.texture_name;
  }
}

TEST(BitmapFont, FixedGridCentresScaleAndRows) {
  // 64 x 64 texture: four texture units per texel.
  EXPECT_FLOAT_EQ(font_texture_scale(64, 64), 4.0f);
  EXPECT_FLOAT_EQ(font_texture_scale(128, 128), 2.0f);
  EXPECT_FLOAT_EQ(font_texture_scale(256, 32), 1.0f);
  EXPECT_FLOAT_EQ(font_texture_scale(128, 32), 2.0f);

  const DecodedTexture t = font_texture(256, 32);
  const BitmapFont f(t.handle, t, font_named("FONT_8X8"));
  EXPECT_EQ(f.texture.handle, t.handle);
  EXPECT_FALSE(f.proportional);
  EXPECT_FLOAT_EQ(f.glyph_half_width, 5.0f);
  EXPECT_FLOAT_EQ(f.half_cell[0], 4.0f);
  EXPECT_FLOAT_EQ(f.centres['A'][0], 4.0f);
  EXPECT_FLOAT_EQ(f.centres['B'][0], 12.0f);
  // 32 per row: index 32 ('6') opens row two; '8' (33) and '7' (34) sit in swapped cells.
  EXPECT_FLOAT_EQ(f.centres['8'][0], 4.0f + 8.0f);
  EXPECT_FLOAT_EQ(f.centres['8'][1], 12.0f);
  EXPECT_FLOAT_EQ(f.centres['7'][0], 4.0f + 16.0f);
  // Upper case only: lower case prints with the same glyphs.
  EXPECT_EQ(f.centres['q'], f.centres['Q']);
  EXPECT_FLOAT_EQ(f.half_width_texels['A'], 0.0f);

  // FN_ZEROHOUR1 has only lower case, 16 per row of a 128-wide texture.
  const DecodedTexture z = font_texture(128, 64);
  const BitmapFont zero(z.handle, z, font_named("FN_ZEROHOUR1"));
  EXPECT_FLOAT_EQ(zero.centres['q'][1], 10.0f + 20.0f);
  EXPECT_FLOAT_EQ(zero.centres['q'][0], 16.0f);
  EXPECT_EQ(zero.centres['Q'], zero.centres['q']);
}

TEST(BitmapFont, ProportionalEdgesStartRowsAndMissingTexturesAreEmpty) {
  const DecodedTexture t = font_texture(256, 64);
  const BitmapFont f(t.handle, t, font_named("DIGIT8"));
  ASSERT_TRUE(f.proportional);
  EXPECT_FLOAT_EQ(f.centres['0'][0], 12.5f);
  EXPECT_FLOAT_EQ(f.centres['1'][0], 35.5f);
  EXPECT_FLOAT_EQ(f.half_width_texels['1'], 11.0f);
  EXPECT_FLOAT_EQ(f.centres['0'][1], 16.0f);
  // Codes outside the glyph string hold the on-screen glyph half width.
  EXPECT_FLOAT_EQ(f.half_width_texels['A'], 24 * 0.5f * 1.25f);

  // A 128 x 128 texture doubles the edges into texture units.
  const DecodedTexture s = font_texture(128, 128);
  const BitmapFont seg(s.handle, s, font_named("SMALLNUMS"));
  EXPECT_FLOAT_EQ(seg.centres['1'][0], (14.0f + 24.0f) / 2.0f + 0.5f);
  EXPECT_FLOAT_EQ(seg.half_width_units['1'], 5.0f);

  static constexpr float edges[] = {0, 10, 20, 6, 16};
  const BitmapFontDesc wrap{"WRAP", "abcd", 0, 0, edges, 8, 8, 4, false};
  const BitmapFont w(t.handle, t, wrap);
  EXPECT_FLOAT_EQ(w.centres['c'][0], 3.5f);
  EXPECT_FLOAT_EQ(w.centres['c'][1], 4.0f + 8.0f);
  EXPECT_FLOAT_EQ(w.centres['d'][0], 11.5f);
  EXPECT_FLOAT_EQ(w.half_width_texels['c'], 3.0f);

  const BitmapFont empty(font_named("DIGIT1"));
  EXPECT_EQ(empty.texture.handle, 0u);
  EXPECT_FLOAT_EQ(empty.glyph_half_width, 0.0f);
  EXPECT_FALSE(empty.proportional);
  const BitmapFont unmeasured(t.handle, t, font_named("VERDANA"));
  EXPECT_EQ(unmeasured.texture.handle, 0u) << "a font whose glyphs cannot be measured draws nothing";
}

// An RGBA texture with white glyph strokes of the given columns (begin, end) on row bands.
struct InkStroke {
  int row, begin, end;
};
DecodedTexture inked_texture(int w, int h, int cell_height, std::initializer_list<InkStroke> strokes) {
  DecodedTexture t;
  t.handle = 0x42;
  t.width = static_cast<std::uint16_t>(w);
  t.height = static_cast<std::uint16_t>(h);
  t.texels.assign(std::size_t(w) * std::size_t(h) * 4, 0);
  for (const InkStroke& s : strokes)
    for (int y = s.row * cell_height + 2; y < s.row * cell_height + cell_height - 2; ++y)
      for (int x = s.begin; x < s.end; ++x)
        std::memset(&t.texels[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4], 255, 4);
  return t;
}

TEST(BitmapFont, UnknownEdgesAreMeasuredOnTheTexture) {
  // "ab" on row 0, the two strokes of '"' and then "c" on row 1, and a space without ink.
  const DecodedTexture t =
      inked_texture(64, 32, 16, {{0, 0, 6}, {0, 9, 13}, {1, 1, 2}, {1, 4, 5}, {1, 10, 20}});
  const BitmapFontDesc desc{"MEASURED", "ab\"c ", 0, 0, {}, 8, 16, 1, true};
  const std::vector<float> edges = measure_font_edges(t, desc);
  EXPECT_EQ(edges, (std::vector<float>{0, 7, 14, 7, 21, 25}));

  const BitmapFont f(t.handle, t, desc);
  ASSERT_TRUE(f.proportional);
  EXPECT_EQ(f.texture.handle, t.handle);
  // 64 x 32 texels: four texture units each.
  EXPECT_FLOAT_EQ(f.centres['b'][0], (28.0f + 56.0f) / 2.0f + 0.5f);
  EXPECT_FLOAT_EQ(f.centres['"'][1], f.centres['a'][1] + 64.0f);
  EXPECT_FLOAT_EQ(f.half_width_texels['c'], 7.0f);

  // More glyphs than inked runs: the glyphs cannot be told apart.
  const BitmapFontDesc more{"MEASURED", "abcdef", 0, 0, {}, 8, 16, 1, true};
  EXPECT_TRUE(measure_font_edges(t, more).empty());
  EXPECT_EQ(BitmapFont(t.handle, t, more).texture.handle, 0u);
}

TEST(BitmapFont, EveryFontOfTheGeneratedDataBuildsItsGlyphs) {
  for (std::uint8_t mode : {std::uint8_t{1}, std::uint8_t{2}}) {
    for (const test::RomTexture& rom : test::game_data::font_textures(mode)) {
      const auto desc = std::find_if(bitmap_font_table.begin(), bitmap_font_table.end(),
                                     [&](const BitmapFontDesc& d) { return d.texture_name == rom.name; });
      if (desc == bitmap_font_table.end()) continue;
      DecodedTexture t;
      t.handle = 0x42;
      t.width = rom.width;
      t.height = rom.height;
      t.texels = convert_texels(rom.format, mode, rom.ncc, rom.chroma_key, rom.texels,
                                std::size_t(rom.width) * rom.height);
      const BitmapFont font(t.handle, t, *desc);
      EXPECT_EQ(font.texture.handle, t.handle) << rom.name;
      if (desc->edges_unknown) EXPECT_TRUE(font.proportional) << rom.name;
    }
  }
}

// A font sheet wider than 128 texels has one texture unit per texel, over at most 256 of them: a
// wider sheet would show other cells than the table's glyphs (the newer game's gear indicator
// showed halves of two shifter positions).
TEST(BitmapFont, TheNewerGamesGeneratedFontSheetsHoldTheirCellsWithinTheirUnits) {
  const std::uint8_t newer_layout = 2;
  for (const test::RomTexture& rom : test::game_data::font_textures(newer_layout)) {
    const auto desc = std::find_if(bitmap_font_table.begin(), bitmap_font_table.end(),
                                   [&](const BitmapFontDesc& d) { return d.texture_name == rom.name; });
    if (desc == bitmap_font_table.end()) continue;
    EXPECT_LE(rom.width, 256) << rom.name;
    if (desc->edges.empty() && !desc->edges_unknown && rom.width > 128) {
      const std::size_t per_row = desc->glyphs_per_row == 0 ? desc->glyphs.size() : desc->glyphs_per_row;
      EXPECT_LE(desc->x_offset + float(per_row * desc->cell_width), float(rom.width)) << rom.name;
    }
  }
}

} // namespace
} // namespace tvl
