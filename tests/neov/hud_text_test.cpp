// The newer game's text pen: alignment, lines, mirroring, the HUD shift and clipping, wrapping,
// the localised text tables, japanese pictures and the rainbow colour.
#include "neov/hud_text.hpp"

#include "game/game_clock.hpp"
#include "game/live_settings.hpp"
#include "support/quad_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvl::neov {
namespace {

// Font 0: a fixed 16 x 16 grid of six capitals on a 256-texel texture (half advance 10 units).
struct GlyphQuads : tvl::test::QuadList {
  GlyphQuads() : QuadList("ABCKRT", 1) {}
};

// Vertices 0 and 2 lie on opposite sides of the quad and 0 and 1 differ in height, so each mean is
// a centre, whichever way the texture runs.
float centre_x(const ScreenQuad& q) { return (q.vertices[0].x + q.vertices[2].x) * 0.5f; }
// In the pen's units: y up from the bottom edge.
float centre_y(const ScreenQuad& q) { return (q.vertices[0].y + q.vertices[1].y) * 0.5f; }

class HudTextTest : public ::testing::Test {
protected:
  // The language and the shift are globals that outlive a test, so they are set on the way in and
  // put back on the way out.
  HudTextTest() {
    game::text_language = 0;
    hud_shift_x = 0.0f;
  }
  // The picture slots are emptied here as well, because the japanese test fills one and a later
  // test would otherwise find it.
  ~HudTextTest() override {
    game::text_language = 0;
    hud_shift_x = 0.0f;
    hud_picture_slots = {};
  }
  // Each pen writes to the fixture's one list, which keeps growing. A test that counts quads after
  // a second draw has to clear out.quads first.
  HudText pen(float x, float y, std::int32_t alignment) {
    HudText t(&out);
    t.set_font(0);
    t.x = x;
    t.y = y;
    t.alignment = alignment;
    return t;
  }
  // Centres come in drawing order, so a comparison with xs() checks the order of the glyphs as
  // well as their places.
  std::vector<float> xs() const {
    std::vector<float> v;
    for (const ScreenQuad& q : out.quads) v.push_back(centre_x(q));
    return v;
  }
  GlyphQuads out;
};

TEST_F(HudTextTest, AlignmentPlacesEveryLineOnItsOwn) {
  struct Case {
    std::int32_t alignment;
    std::vector<float> expected;
  };
  // "AB" then "A" on the next line, pen at x 100.
  const Case cases[] = {{0, {110, 130, 110}}, {1, {90, 110, 100}}, {2, {70, 90, 90}}};
  // A glyph advances 20 units. Alignment 0 starts "AB" at 100, giving centres 110 and 130.
  // Alignment 1 centres its 40 units, starting at 80, and the lone "A" at 90. Alignment 2 ends
  // each line at 100, so the starts are 60 and 80. Each line is therefore measured separately.
  for (const Case& c : cases) {
    out.quads.clear();
    HudText t = pen(100.0f, 200.0f, c.alignment);
    t.draw("AB\nA");
    EXPECT_EQ(xs(), c.expected) << c.alignment;
    ASSERT_EQ(out.quads.size(), 3u);
    EXPECT_FLOAT_EQ(centre_y(out.quads[0]), 200.0f);
    EXPECT_FLOAT_EQ(centre_y(out.quads[2]), 180.0f) << "one line is two half line heights";
  }
  // A leading newline moves down before the first line.
  out.quads.clear();
  // The x of 120 afterwards is the start of 100 plus one advance of 20; the newline itself adds
  // nothing to it.
  HudText t = pen(100.0f, 200.0f, 0);
  t.draw("\nA");
  ASSERT_EQ(out.quads.size(), 1u);
  EXPECT_FLOAT_EQ(centre_y(out.quads[0]), 180.0f);
  EXPECT_FLOAT_EQ(t.x, 120.0f) << "the pen keeps its final position";
}

TEST_F(HudTextTest, MirroredPensDrawTheLineBackwardsWithNegatedTextureWidth) {
  HudText t = pen(100.0f, 200.0f, 0);
  t.mirrored = 1;
  t.draw("AB");
  ASSERT_EQ(out.quads.size(), 2u);
  // B's glyph first, its texture running right to left.
  const ScreenQuad& b = out.quads[0];
  // The line still begins at the pen, so the first quad is centred at 110 although it shows the
  // last letter. B is the second cell of the 16-texel grid, u 16 to 32, hence the middle of 24;
  // only the direction of u is reversed.
  EXPECT_FLOAT_EQ(centre_x(b), 110.0f);
  EXPECT_GT(b.vertices[0].u, b.vertices[2].u);
  EXPECT_FLOAT_EQ((b.vertices[0].u + b.vertices[2].u) * 0.5f, 24.0f);
}

TEST_F(HudTextTest, TheHudShiftMovesUnscaledGlyphsOnlyAndOffScreenGlyphsAreDropped) {
  // Unscaled, the centre is 100 + 10 + 50 = 160. At scale 2 the pen position is scaled too and the
  // shift is left out: (100 + 10) * 2 = 220.
  hud_shift_x = 50.0f;
  HudText t = pen(100.0f, 200.0f, 0);
  t.draw("A");
  EXPECT_EQ(xs(), std::vector<float>{160.0f});
  out.quads.clear();
  HudText scaled = pen(100.0f, 200.0f, 0);
  scaled.scale = 2.0f;
  scaled.draw("A");
  ASSERT_EQ(out.quads.size(), 1u);
  EXPECT_FLOAT_EQ(centre_x(out.quads[0]), 220.0f);
  EXPECT_NE(out.quads[0].flags & 0x100, 0);
  out.quads.clear();
  // At scale 2 the centre would be (400 + 10) * 2 = 820, past the right edge, so no quad is added
  // at all.
  HudText off = pen(400.0f, 200.0f, 0);
  off.scale = 2.0f;
  off.draw("A");
  EXPECT_TRUE(out.quads.empty());
}

// One letter gives three quads. The shadow lies 3 units right and 3 down, at 113 and 197, in
// translucent black. The outline is the 20-unit glyph widened by 1.5 to 30. The white glyph comes
// last, so that it lands over the other two.
TEST_F(HudTextTest, ShadowAndOutlinePassesComeFirst) {
  HudText t = pen(100.0f, 200.0f, 0);
  t.shadow_offset = 3.0f;
  t.flags = 1;
  t.outline_glyph_width_scale = 1.5f;
  t.outline_glyph_height_scale = 1.5f;
  t.draw("A");
  ASSERT_EQ(out.quads.size(), 3u);
  EXPECT_FLOAT_EQ(centre_x(out.quads[0]), 113.0f);
  EXPECT_FLOAT_EQ(centre_y(out.quads[0]), 197.0f);
  EXPECT_EQ(out.quads[0].vertices[0].color, 0xAF000000u);
  EXPECT_FLOAT_EQ(out.quads[1].vertices[2].x - out.quads[1].vertices[0].x, 30.0f);
  EXPECT_EQ(out.quads[2].vertices[0].color, 0xFFFFFFFFu);
}

TEST_F(HudTextTest, WrappingBreaksAtSpacesAndSqueezesOneLongWord) {
  // Each glyph is 20 units wide: the limit of 131.25 holds six.
  HudText t = pen(0.0f, 400.0f, 0);
  // Spaces add no quad, so the ten quads are 2 + 2 + 6. Index 3 is the second B and index 4 the
  // first letter of the long word.
  t.draw_wrapped("AB AB ABCKRT");
  std::vector<float> ys;
  for (const ScreenQuad& q : out.quads) ys.push_back(centre_y(q));
  ASSERT_EQ(out.quads.size(), 10u);
  EXPECT_FLOAT_EQ(ys[3], 400.0f) << "AB AB fits one line";
  EXPECT_FLOAT_EQ(ys[4], 380.0f) << "the six-letter word goes on the next line";
  // A last piece of fewer than six characters stays on the line.
  out.quads.clear();
  HudText short_end = pen(0.0f, 400.0f, 0);
  // These nine glyphs alone need 180 units, more than the limit, yet the five-letter ending does
  // not move down. The short-ending rule thus wins over the width limit.
  short_end.draw_wrapped("AB AB ABCRT");
  ASSERT_EQ(out.quads.size(), 9u);
  EXPECT_FLOAT_EQ(centre_y(out.quads.back()), 400.0f);
  out.quads.clear();
  HudText long_word = pen(0.0f, 400.0f, 0);
  // Ten glyphs would take 200 units, so they are narrowed by 131.25 / 200, about 0.656. The pen
  // starts at 0, which lets the right edge be compared with the limit directly. The factor must
  // read 1 again afterwards, or the next text would be squeezed too.
  long_word.draw_wrapped("ABCKRTABCK");
  ASSERT_EQ(out.quads.size(), 10u);
  const float right = out.quads.back().vertices[2].x;
  EXPECT_NEAR(right, 131.25f, 0.01f) << "squeezed to the limit";
  EXPECT_FLOAT_EQ(long_word.width_factor, 1.0f);
}

// The factor stays in the pen after the draw, so two draws of entry 44 leave 0.9025. Anyone
// reusing a pen for several ids has to reset width_factor between them unless the narrowing is
// meant to add up.
TEST_F(HudTextTest, TextIdsMultiplyTheEntrysWidthFactorIntoThePen) {
  HudText t = pen(0.0f, 200.0f, 0);
  t.draw_text_id(44);
  EXPECT_FLOAT_EQ(t.width_factor, 0.95f);
  t.draw_text_id(44);
  EXPECT_FLOAT_EQ(t.width_factor, 0.95f * 0.95f);
  out.quads.clear();
  t.draw_text_id(no_text_id);
  EXPECT_TRUE(out.quads.empty());
}

TEST_F(HudTextTest, EveryLanguageTableHoldsEveryId) {
  EXPECT_EQ(localised_texts[0][0].text, "Press gas");
  EXPECT_EQ(localised_texts[0][116].text, "EXTREME car SKILLZ");
  EXPECT_EQ(localised_texts[0][80].width_factor, 0.90f);
  struct Example {
    std::uint8_t language;
    std::int32_t id;
    std::string_view text;
    float factor;
  };
  // Accented letters are single bytes here. A hex escape takes in every hex digit that follows it;
  // these end properly because L and R are not hex digits, but a letter from A to F would need a
  // split literal.
  const Example examples[] = {{1, 0, "APPUYER SUR L'ACC\xC9L\xC9RATEUR", 0.65f},
                              {2, 0, "GASPEDAL", 0.0f},
                              {3, 0, "PREMERE GAS", 0.0f},
                              {1, 9, "(APPUYER * POUR EFFACER)", 0.75f},
                              {3, 9, "(PREMI * PER AZZERARE)", 0.75f},
                              {5, 9, "(PRESIONA * PARA ANULAR)", 0.75f},
                              {2, 2, "", 0.0f},
                              {2, 38, "", 0.0f}};
  // localised_text reads the global language, while text_table is given it, so the global has to
  // be set before the text is compared.
  for (const Example& e : examples) {
    game::text_language = e.language;
    EXPECT_EQ(localised_text(e.id), e.text) << int(e.language) << " " << e.id;
    EXPECT_EQ(text_table(e.language)[static_cast<std::size_t>(e.id)].width_factor, e.factor);
  }
  // Table 2 cannot join this loop, since its ids 2 and 38 are expected to be blank above.
  for (const std::uint8_t language : {1, 3, 5}) {
    game::text_language = language;
    for (std::int32_t id = 0; id < static_cast<std::int32_t>(text_id_count); ++id) {
      EXPECT_FALSE(localised_text(id).empty()) << int(language) << " " << id;
    }
  }
  game::text_language = 0;
  EXPECT_EQ(localised_text(track_name_text_id(0)), "Morning");
  EXPECT_EQ(track_name_text_id(7), no_text_id);
  EXPECT_EQ(localised_text(no_text_id), "");
}

TEST_F(HudTextTest, JapaneseDrawsPicturesWhereTheTableHasThem) {
  game::text_language = japanese_language;
  constexpr AssetHandle miles = make_asset_handle(5, 7);
  // The slot's index is the text id. The drawn width is 32 * 2 = 64, and the id's own text is
  // empty, so the picture is the only thing drawn.
  hud_picture_slots[14] = {miles, 2.0f, 32.0f, 16.0f};
  HudText t = pen(100.0f, 200.0f, 1);
  t.draw_text_id(14);
  ASSERT_EQ(out.quads.size(), 1u);
  EXPECT_EQ(out.quads[0].texture, miles);
  EXPECT_FLOAT_EQ(out.quads[0].vertices[2].x - out.quads[0].vertices[0].x, 64.0f);
  EXPECT_EQ(localised_text(14), "");
  out.quads.clear();
  // Slot 17 was not filled, so this id falls back to font 0. The font holds capitals only, and the
  // five quads show that the lower-case letters of "Track" are drawn with them.
  t.draw_text_id(17);
  EXPECT_EQ(out.quads.size(), 5u) << "\"Track\" in the font";
  EXPECT_EQ(out.quads[0].texture, GlyphQuads::font_handle(0));
  out.quads.clear();
  t.draw_text_id(80);
  EXPECT_TRUE(out.quads.empty());
}

TEST(CycleColour, ChannelsFollowTheirPhases) {
  EXPECT_EQ(cycle_colour(0.0f), 0xFF3F3FFFu);
  EXPECT_EQ(cycle_colour(0.5f) & 0xFF, 0u);
  // A shift of 11 makes a cycle of 2048 ms, so a clock of 1024 is phase 0.5. An offset of 1024
  // moves it by another half cycle, back to phase 0.
  game::millisecond_clock = 1024;
  EXPECT_EQ(cycle_colour_at(0, 11), cycle_colour(0.5f));
  EXPECT_EQ(cycle_colour_at(1024, 11), cycle_colour(0.0f));
}

} // namespace
} // namespace tvl::neov
