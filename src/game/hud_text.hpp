// Printed HUD text: the text cursor, the program-wide pool of printed glyph sprites and the
// layout of characters as sprites of a sprite font.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "game/hud_sprite.hpp"
#include "game/sprite_font.hpp"

namespace tvl::game {

// Positions in window units; sizes of the font in texels, scaled by the cursor's and the HUD's
// scales. Position arithmetic truncates into the 16-bit fields.
struct TextCursor {
  explicit TextCursor(const SpriteFont& font) : font(&font) {}

  // The x at which a character starts for an x argument a: a itself when a >= 0, after the
  // last character for -1, the left margin for -3 or a newline, where the last one started else.
  std::int16_t start_x(std::int32_t a, unsigned char character) const;

  const SpriteFont* font;
  // Pen position after the last character.
  std::int16_t x = 0;
  // Where the last character started.
  std::int16_t glyph_x = 0;
  // Top of the current line.
  std::int16_t y = 0;
  // Added to x before each following character.
  std::int16_t extra_advance = 0;
  // Added to each line advance, in texels.
  std::int16_t line_gap = 0;
  // x after a newline.
  std::int16_t left_margin = 0;
  // Given to every glyph sprite; default_sprite_priority keeps the sprite's own.
  std::int16_t priority = default_sprite_priority;
  float scale_x = 1.0f;
  float scale_y = 1.0f;
};

// The printed glyph sprites since the last clear (an empty entry for each space and newline) and
// the count of characters printed since the count was last reset.
struct HudTextPool {
  std::vector<std::shared_ptr<HudSprite>> sprites;
  std::int32_t count = 0;
};

// A print is dropped whole when the count would reach this.
inline constexpr std::int32_t hud_text_limit = 256;

// y argument of make_glyph_sprite: the next line, or the current one.
inline constexpr std::int32_t next_line = -1;
inline constexpr std::int32_t same_line = -2;
// x argument of make_glyph_sprite: after the last character, where it started, the left margin.
inline constexpr std::int32_t after_last = -1;
inline constexpr std::int32_t at_last = -2;
inline constexpr std::int32_t at_margin = -3;

// A print_hud_text position: from x, or centred on the screen.
constexpr std::int64_t text_at(std::int32_t x) { return std::int64_t{1} << 32 | std::uint32_t(x); }
inline constexpr std::int64_t text_centred = 0;

// Main thread only; released at program exit.
extern std::shared_ptr<TextCursor> current_text_cursor;
extern HudTextPool hud_text_sprites;
// Head of the older game's START / JOINNOW prompt chain; empty when none.
extern std::shared_ptr<HudSprite> join_prompt_sprites;

std::shared_ptr<TextCursor> make_text_cursor(const SpriteFont& font);
// Numbers 1, 3, 4 and 5 make a new cursor over their font current; others keep the cursor.
void select_text_font(int number, bool reset_count);
// Prints text with the current cursor, every glyph sprite taking param, state and a behaviour
// from factory; nothing when the count would reach hud_text_limit.
void print_hud_text(std::int64_t position, std::int32_t y, std::string_view text, std::int64_t param,
                    HudSpriteFactory factory, std::int64_t state);
// Unlists every printed sprite, newest first, and empties the pool.
void clear_hud_text();

// Lays text out from (x, y), one entry per character; limit bit 15 keeps every entry, else the
// low 16 bits give how many of the first entries out keeps.
void layout_text_sprites(std::vector<std::shared_ptr<HudSprite>>& out, TextCursor& cursor, std::int32_t x,
                         std::int32_t y, std::string_view text, std::uint32_t limit);
// The same, then moves the kept sprites left by half the laid-out width.
void layout_text_centred(std::vector<std::shared_ptr<HudSprite>>& out, TextCursor& cursor, std::int32_t x,
                         std::int32_t y, std::string_view text, std::uint32_t limit);
// Lays out one character; the new sprite, or empty for a space or newline.
std::shared_ptr<HudSprite> make_glyph_sprite(TextCursor& cursor, std::int32_t x, std::int32_t y,
                                             unsigned char character);
std::pair<std::shared_ptr<HudSprite>, const SpriteGlyph*>
add_glyph_sprite(TextCursor& cursor, std::int32_t x, std::int32_t y, unsigned char character);
// Points the sprite's size and texture rectangle at the character's cell.
const SpriteGlyph& set_glyph_cell(HudSprite& sprite, const TextCursor& cursor, unsigned char character);

} // namespace tvl::game
