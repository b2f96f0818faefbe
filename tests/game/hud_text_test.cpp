// Digit fonts, sprite fonts and printed text without a GPU, and the time texts of the HUDs.
#include <array>
#include <stdexcept>
#include <string>

#include "game/digit_font.hpp"
#include "game/hud_text.hpp"
#include "game/render_state.hpp"
#include "game/sprite_font.hpp"
#include "game/time_text.hpp"
#include "support/hud_sprite_fixture.hpp"

namespace tvl {
namespace {

using game::HudSprite;

class HudText : public test::HudSpriteTest {};

TEST_F(HudText, DigitFontsShowCellsOnceAndSkipAnUnchangedDigit) {
  struct Font {
    int index;
    std::int64_t kind;
    int cw, ch;
  };
  const Font fonts[] = {{0, 4, 22, 17}, {1, 1, 12, 32}, {6, 1, 32, 38}, {7, 1, 32, 64}, {9, 1, 32, 32}};
  for (const Font& f : fonts) {
    const game::DigitFont& d = game::digit_font(f.index);
    EXPECT_EQ(d.texture_name, "DIGIT" + std::to_string(f.index));
    EXPECT_EQ(d.kind, f.kind);
    EXPECT_EQ(d.cell_width, f.cw);
    EXPECT_EQ(d.cell_height, f.ch);
    EXPECT_EQ(d.handle, handle_of(d.texture_name));
  }
  EXPECT_EQ(game::digit_font(3).handle, no_asset) << "DIGIT3 is not in the group";
  EXPECT_THROW(game::digit_font(10), std::out_of_range);

  // DIGIT6 is 256 x 128: eight 32 x 38 cells a row.
  const auto sprite = game::add_overlay_image("A", 0, 0);
  sprite->param = 0x60;
  EXPECT_FALSE(game::digit_font(5).apply_to_sprite(*sprite, 4)) << "the param names font 6";
  EXPECT_EQ(sprite->set_digit(9), 1);
  EXPECT_EQ(sprite->texture_name, "DIGIT6");
  EXPECT_EQ(sprite->handle, handle_of("DIGIT6"));
  EXPECT_EQ(sprite->state, (0xfff6 & 0xff0f) | 0x90);
  EXPECT_EQ(sprite->param, 0x160);
  EXPECT_FLOAT_EQ(sprite->tex_left, 32.0f);
  EXPECT_FLOAT_EQ(sprite->tex_top, 89.0f);
  EXPECT_FLOAT_EQ(sprite->width, 32.0f);
  // The same digit again does nothing once param bit 8 is set.
  sprite->tex_left = 1.0f;
  EXPECT_EQ(sprite->set_digit(9), 1);
  EXPECT_FLOAT_EQ(sprite->tex_left, 1.0f);
  EXPECT_EQ(sprite->set_digit(15), 1) << "kind 1 shows 15 % 10";
  EXPECT_FLOAT_EQ(sprite->tex_left, 160.0f);
  EXPECT_FLOAT_EQ(sprite->tex_top, 127.0f);

  // Kind 4 shows the value's own cell: DIGIT0 has 11 cells of 22 in a row.
  sprite->param = 0x00;
  sprite->set_digit(7);
  EXPECT_EQ(sprite->texture_name, "DIGIT0");
  EXPECT_FLOAT_EQ(sprite->tex_left, 154.0f);

  // A missing font texture leaves the sprite without a texture and unrefreshed.
  sprite->param = 0x30;
  sprite->x = 50.0f;
  EXPECT_EQ(sprite->set_digit(2), 1);
  EXPECT_EQ(sprite->handle, no_asset);
  EXPECT_FLOAT_EQ(sprite->draw.x, 0.0f);
  EXPECT_NO_THROW(sprite->update_draw_state());
  // Font numbers past 9 name no font.
  sprite->param = -1;
  EXPECT_EQ(sprite->set_digit(2), 0);
}

TEST_F(HudText, GlyphTablesAndCells) {
  EXPECT_EQ(game::large_glyph_table.size(), 73u);
  EXPECT_EQ(game::small_glyph_table.size(), 19u);
  struct Font {
    int number;
    const char* name;
    int line_height, space;
  };
  for (const Font& f : {Font{1, "FONT1", 16, 16}, Font{3, "FONT3", 32, 20}, Font{4, "FONT1RED", 16, 16},
                        Font{5, "FONT1YEL", 16, 16}}) {
    const game::SpriteFont* font = game::sprite_font(f.number);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->texture_name, f.name);
    EXPECT_EQ(font->line_height, f.line_height);
    EXPECT_EQ(font->space_advance, f.space);
    EXPECT_EQ(font->texture_height, 64u);
  }
  EXPECT_EQ(game::sprite_font(2), nullptr);
  const game::SpriteFont& large = *game::sprite_font(1);
  const game::SpriteFont& small = *game::sprite_font(3);
  struct Glyph {
    const game::SpriteFont* font;
    unsigned char c;
    int advance, x, row;
  };
  // Lower case shares the capitals' cells; a missing character takes the table's first glyph.
  const Glyph glyphs[] = {{&large, 'A', 15, 160, 0}, {&large, 'a', 16, 160, 0}, {&large, '}', 47, 0, 48},
                          {&large, 'X', 15, 17, 32}, {&large, '#', 9, 101, 32}, {&small, 'W', 40, 215, 34},
                          {&small, 'D', 33, 1, 0}};
  for (const Glyph& g : glyphs) {
    const game::SpriteGlyph& got = g.font->glyph(g.c);
    EXPECT_EQ(got.advance, g.advance) << g.c;
    EXPECT_EQ(got.x, g.x) << g.c;
    EXPECT_EQ(got.row, g.row) << g.c;
  }

  // A cell: width rounds the advance, height takes half a texel off the line height.
  game::TextCursor cursor(large);
  cursor.scale_x = cursor.scale_y = 2.0f;
  const auto sprite = game::add_overlay_image("FONT1", 0, 0);
  game::set_glyph_cell(*sprite, cursor, 'W');
  EXPECT_FLOAT_EQ(sprite->width, 32.5f);
  EXPECT_FLOAT_EQ(sprite->height, 31.5f);
  EXPECT_FLOAT_EQ(sprite->tex_left, 0.0f);
  EXPECT_FLOAT_EQ(sprite->tex_right, 16.0f);
  EXPECT_FLOAT_EQ(sprite->tex_top, 31.0f);
  EXPECT_FLOAT_EQ(sprite->tex_bottom, 16.0f);
  // set_glyph switches the sprite to the cursor's font texture first.
  const auto other = game::add_overlay_image("A", 0, 0);
  cursor.font = game::sprite_font(5);
  other->set_glyph(cursor, '0');
  EXPECT_EQ(other->texture_name, "FONT1YEL");
  EXPECT_FLOAT_EQ(other->tex_top, 63.0f);
}

TEST_F(HudText, PrintingFillsThePoolWithOneEntryPerCharacter) {
  game::select_text_font(1, true);
  ASSERT_TRUE(game::current_text_cursor);
  // "AB C" from x 100: A 15 and B 16 units, a space of 16, then C.
  game::print_hud_text(game::text_at(100), 40, "AB C", 0x55, nullptr, 7);
  auto& pool = game::hud_text_sprites;
  ASSERT_EQ(pool.sprites.size(), 4u);
  EXPECT_EQ(pool.count, 4);
  ASSERT_TRUE(pool.sprites[0] && pool.sprites[1] && pool.sprites[3]);
  EXPECT_FALSE(pool.sprites[2]);
  EXPECT_FLOAT_EQ(pool.sprites[0]->x, 100.0f);
  EXPECT_FLOAT_EQ(pool.sprites[1]->x, 115.0f);
  EXPECT_FLOAT_EQ(pool.sprites[3]->x, 147.0f);
  EXPECT_FLOAT_EQ(pool.sprites[3]->y, 40.0f);
  EXPECT_EQ(pool.sprites[1]->param, 0x55);
  EXPECT_EQ(pool.sprites[1]->state, 7);
  EXPECT_EQ(game::overlay_images.size(), 3u);
  EXPECT_EQ(game::current_text_cursor->x, 162);

  // Another font number keeps the cursor; reset_count keeps the entries.
  const auto cursor = game::current_text_cursor;
  game::select_text_font(2, true);
  EXPECT_EQ(game::current_text_cursor, cursor);
  EXPECT_EQ(pool.count, 0);
  EXPECT_EQ(pool.sprites.size(), 4u);

  // The limit: 10 characters print with 245 counted, not with 246; the longest text is 255.
  struct Case {
    std::int32_t counted;
    std::size_t length;
    bool prints;
  };
  for (const Case& c : {Case{245, 10, true}, Case{246, 10, false}, Case{0, 255, true}, Case{0, 256, false},
                        Case{1, 255, false}}) {
    SCOPED_TRACE(testing::Message() << c.counted << " + " << c.length);
    game::clear_hud_text();
    pool.count = c.counted;
    game::print_hud_text(game::text_at(0), 0, std::string(c.length, '1'), 0, nullptr, 0);
    EXPECT_EQ(pool.sprites.size(), c.prints ? c.length : 0u);
    EXPECT_EQ(pool.count, c.prints ? c.counted + std::int32_t(c.length) : c.counted);
    EXPECT_EQ(game::overlay_images.size(), c.prints ? c.length : 0u);
  }
  // A full pool: one more character is dropped whole, and clearing unlists every sprite.
  EXPECT_EQ(pool.count, 1);
  game::clear_hud_text();
  game::print_hud_text(game::text_at(0), 0, std::string(255, 'M'), 0, nullptr, 0);
  EXPECT_EQ(pool.count, 255);
  game::print_hud_text(game::text_at(0), 0, "M", 0, nullptr, 0);
  EXPECT_EQ(pool.sprites.size(), 255u);
  game::clear_hud_text();
  EXPECT_TRUE(game::overlay_images.empty());
  EXPECT_TRUE(pool.sprites.empty());
  EXPECT_EQ(pool.count, 0);
}

struct Marker : game::HudSpriteBehaviour {
  static inline int attached = 0;
  void attach(HudSprite&) override { ++attached; }
  bool update(HudSprite&) override { return true; }
};

TEST_F(HudText, LinesCentringScalesAndBehaviours) {
  game::select_text_font(1, true);
  game::TextCursor& cursor = *game::current_text_cursor;
  // Total advance 100: five 16s, '!' 9 and '+' 11; centred on x 320 it moves left by 50.
  std::vector<std::shared_ptr<HudSprite>> out;
  game::layout_text_centred(out, cursor, 320, 10, "00000!+", 0xffff);
  ASSERT_EQ(out.size(), 7u);
  EXPECT_FLOAT_EQ(out[0]->x, 270.0f);
  EXPECT_FLOAT_EQ(out[6]->x, 359.0f);
  // A limit below bit 15 keeps only the first entries, though every character is laid out.
  const std::size_t listed = game::overlay_images.size();
  game::layout_text_sprites(out, cursor, 0, 0, "ABCD", 2);
  EXPECT_EQ(out.size(), 2u);
  EXPECT_EQ(game::overlay_images.size(), listed + 4);

  // Newlines return to the left margin one scaled line lower (HUD scale 1.25 here).
  test::set_hud_window(800.0f, 480.0f);
  cursor.left_margin = 30;
  cursor.line_gap = 4;
  cursor.scale_x = cursor.scale_y = 2.0f;
  cursor.priority = 12;
  game::layout_text_sprites(out, cursor, 60, 100, "A\nB C", 0xffff);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_FLOAT_EQ(out[0]->x, 60.0f);
  EXPECT_FLOAT_EQ(out[0]->y, 100.0f);
  EXPECT_FLOAT_EQ(out[0]->width, (15 * 2 + 0.5f) * 1.25f);
  EXPECT_EQ(out[0]->priority, 12);
  EXPECT_EQ(out[0]->draw.priority, 12);
  EXPECT_FALSE(out[1]);
  // Line height (16 x 2 + 4 + 0.5) x 1.25 = 45.625 -> 45.
  EXPECT_FLOAT_EQ(out[2]->x, 30.0f);
  EXPECT_FLOAT_EQ(out[2]->y, 145.0f);
  // B advances (32.5 x 1.25) = 40, the space (32.5 x 1.25) = 40.
  EXPECT_FLOAT_EQ(out[4]->x, 110.0f);
  EXPECT_EQ(cursor.start_x(game::at_margin, 'x'), 30);
  EXPECT_EQ(cursor.start_x(game::at_last, 'x'), 110);
  EXPECT_EQ(cursor.start_x(game::after_last, 'x'), 148);
  cursor.extra_advance = 3;
  EXPECT_EQ(cursor.start_x(game::after_last, 'x'), 151);

  // Printed centred on the screen, every glyph sprite gets the factory's behaviour, attached but
  // not yet updated.
  test::set_hud_window(640.0f, 384.0f);
  game::select_text_font(3, true);
  Marker::attached = 0;
  game::print_hud_text(game::text_centred, 20, "AB", 1, &game::make_behaviour<Marker>, 2);
  const auto& pool = game::hud_text_sprites.sprites;
  ASSERT_EQ(pool.size(), 2u);
  EXPECT_EQ(Marker::attached, 2);
  EXPECT_TRUE(pool[0]->behaviour && pool[1]->behaviour);
  // FONT3: A 33, B 26: 59 wide, shifted left by 29 from the centre 320.
  EXPECT_FLOAT_EQ(pool[0]->x, 291.0f);
  EXPECT_FLOAT_EQ(pool[1]->x, 324.0f);
  EXPECT_FLOAT_EQ(pool[0]->height, 31.5f);

  // A factory that makes no behaviour leaves the glyphs without one, as printing with none does.
  game::clear_hud_text();
  game::print_hud_text(
      game::text_at(0), 20, "AB", 1, [] { return std::unique_ptr<game::HudSpriteBehaviour>(); }, 2);
  ASSERT_EQ(pool.size(), 2u);
  EXPECT_FALSE(pool[0]->behaviour || pool[1]->behaviour);
  EXPECT_EQ(pool[1]->param, 1);
}

TEST(TimeText, MinutesSecondsAndFractions) {
  struct Digits {
    std::int32_t ms;
    int kind;
    const char* text;
  };
  for (const Digits& c :
       {Digits{600000, 2, "9:99.99"}, Digits{599999, 2, "9:59.99"}, Digits{83456, 2, "1:23.45"},
        Digits{6000000, 1, "99:59.99"}, Digits{5999999, 1, "99:59.99"}, Digits{3723450, 1, "62:03.45"},
        Digits{-5, 1, "00:00.00"}, Digits{-5, 2, "0:00.00"}}) {
    std::array<char, 9> out{};
    out.fill('x');
    game::format_time_digits(c.ms, out, c.kind);
    EXPECT_STREQ(out.data(), c.text) << c.ms << " kind " << c.kind;
  }

  struct Split {
    std::int32_t ms;
    int kind;
    std::array<std::uint8_t, 5> digits;
  };
  for (const Split& c :
       {Split{1234, 0, {9, 9, 9, 7, 7}}, Split{42, 0, {0, 4, 2, 7, 7}}, Split{83456, 2, {1, 2, 3, 4, 5}},
        Split{4000000, 2, {6, 4, 0, 0, 0}}, Split{83456, 1, {7, 7, 7, 7, 7}}}) {
    std::array<std::uint8_t, 5> out{7, 7, 7, 7, 7};
    game::split_time_digits(c.ms, out, c.kind);
    EXPECT_EQ(out, c.digits) << c.ms << " kind " << c.kind;
  }

  struct Race {
    std::int32_t ms;
    const char* text;
    int length;
  };
  for (const Race& c :
       {Race{83456, "1'23\"456", 8}, Race{5999999, "99'59\"999", 9}, Race{59999, "0'59\"999", 8},
        Race{3723450, "62'03\"450", 9}, Race{9000000, "99'59\"999", 9}, Race{-40, "0'00\"000", 8}}) {
    const game::RaceTimeText t(c.ms);
    EXPECT_STREQ(t.text.data(), c.text) << c.ms;
    EXPECT_EQ(t.length, c.length) << c.ms;
  }
}

} // namespace
} // namespace tvl
