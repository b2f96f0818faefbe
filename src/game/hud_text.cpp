// Text printing: glyph sprites laid out by the text cursor, the printed-text pool and its limit.
#include "game/hud_text.hpp"
#include "game/boot_reset.hpp"

#include <algorithm>

#include "game/screen_layout.hpp"
#include "game/render_state.hpp"

namespace tvl::game {

namespace {

// Values outside the 16-bit range wrap: 70000 becomes 4464.
std::int16_t to16(std::int32_t v) { return static_cast<std::int16_t>(v); }

// The pen advance of a cell of the given texel width.
std::int32_t advance_units(float texels, float scale) {
  // This is the same width set_glyph_cell gives the sprite, cut to whole units, so the pen lands
  // at the glyph's right edge. 10 texels at scale 1 and HUD scale 2 advance 21 units.
  return static_cast<std::int32_t>((texels * scale + 0.5f) * hud_scale_x);
}

std::size_t kept_entries(std::size_t length, std::uint32_t limit) {
  // The 0xffff that print_hud_text passes has bit 15 set and keeps everything; a limit of 3 keeps
  // three entries of a longer text.
  return (limit & 0x8000u) != 0 ? length : std::min<std::size_t>(length, limit & 0xffffu);
}

} // namespace

std::shared_ptr<TextCursor> current_text_cursor;
HudTextPool hud_text_sprites;
std::shared_ptr<HudSprite> join_prompt_sprites;
// Defined after the three objects it takes, so they are constructed before it and destroyed after
// it.
const BootValues hud_text_boot_values{shared_boot_resets(), current_text_cursor, hud_text_sprites,
                                      join_prompt_sprites};

std::int16_t TextCursor::start_x(std::int32_t a, unsigned char character) const {
  // The newline test comes first, so a newline goes to the margin even when a is an explicit x.
  if (a == at_margin || character == '\n') return left_margin;
  if (a >= 0) return to16(a);
  if (a == after_last) return to16(x + extra_advance);
  return glyph_x;
}

std::shared_ptr<TextCursor> make_text_cursor(const SpriteFont& font) {
  return std::make_shared<TextCursor>(font);
}

void select_text_font(int number, bool reset_count) {
  // The new cursor starts from defaults: pen position, margin, gaps, scales and priority set on
  // the old one are gone.
  if (const SpriteFont* font = sprite_font(number)) current_text_cursor = make_text_cursor(*font);
  // Only the count restarts; sprites already printed stay in the pool until clear_hud_text.
  if (reset_count) hud_text_sprites.count = 0;
}

// The sprite's handle must already name the font's texture, since the refresh at the end
// normalises the texels by that texture's size.
const SpriteGlyph& set_glyph_cell(HudSprite& sprite, const TextCursor& cursor, unsigned char character) {
  const SpriteFont& font = *cursor.font;
  const SpriteGlyph& g = font.glyph(character);
  sprite.width = (float(g.advance) * cursor.scale_x + 0.5f) * hud_scale_x;
  sprite.height = (float(font.line_height) * cursor.scale_y - 0.5f) * hud_scale_y;
  const auto texture_height = static_cast<std::int32_t>(font.texture_height);
  sprite.tex_left = g.x;
  sprite.tex_right = float(std::int16_t(g.x + g.advance));
  // With a texture height of 256, row 32 and line height 16, the cell spans rows 208 to 223
  // counted from the bottom.
  sprite.tex_top = float(to16(texture_height - g.row - 1));
  sprite.tex_bottom = float(to16(texture_height - font.line_height - g.row));
  sprite.update_draw_state();
  return g;
}

const SpriteGlyph& HudSprite::set_glyph(const TextCursor& cursor, unsigned char character) {
  set_texture(cursor.font->texture_name, true);
  return set_glyph_cell(*this, cursor, character);
}

std::pair<std::shared_ptr<HudSprite>, const SpriteGlyph*>
add_glyph_sprite(TextCursor& cursor, std::int32_t x, std::int32_t y, unsigned char character) {
  std::shared_ptr<HudSprite> sprite = add_overlay_image(cursor.font->texture_name, x, y);
  const SpriteGlyph& g = set_glyph_cell(*sprite, cursor, character);
  return {std::move(sprite), &g};
}

std::shared_ptr<HudSprite> make_glyph_sprite(TextCursor& cursor, std::int32_t a, std::int32_t b,
                                             unsigned char character) {
  const SpriteFont& font = *cursor.font;
  const std::int16_t c = cursor.start_x(a, character);
  // Set before the early returns, so a newline leaves the pen at the margin and a space still
  // records where it started.
  cursor.x = cursor.glyph_x = c;
  const bool newline = character == '\n';
  if (newline && b >= 0) {
    // A newline with an explicit y goes one line below that y: with line height 16, no gap and b =
    // 100, y becomes 116.
    cursor.y = to16(static_cast<std::int32_t>(float(font.line_height) * cursor.scale_y +
                                              float(cursor.line_gap + b) + 0.5f));
    return {};
  }
  if (newline || b == next_line) {
    // Line height 16, gap 2 and HUD scale 2 move y down by 37. A newline with any negative b comes
    // here; same_line with another character leaves y alone.
    cursor.y = to16(cursor.y + static_cast<std::int32_t>((float(font.line_height) * cursor.scale_y +
                                                          float(cursor.line_gap) + 0.5f) *
                                                         hud_scale_y));
  } else if (b >= 0) {
    cursor.y = to16(b);
  }
  if (character == ' ') {
    cursor.x = to16(c + advance_units(font.space_advance, cursor.scale_x));
    return {};
  }
  if (newline) return {};
  auto [sprite, g] = add_glyph_sprite(cursor, c, cursor.y, character);
  if (cursor.priority != default_sprite_priority) {
    sprite->priority = cursor.priority;
    // The sprite was refreshed with its own priority when its cell was set, so the draw state
    // needs another refresh.
    sprite->update_draw_state();
  }
  cursor.x = to16(c + advance_units(g->advance, cursor.scale_x));
  return sprite;
}

void layout_text_sprites(std::vector<std::shared_ptr<HudSprite>>& out, TextCursor& cursor, std::int32_t x,
                         std::int32_t y, std::string_view text, std::uint32_t limit) {
  out.clear();
  const std::size_t keep = kept_entries(text.size(), limit);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Only the first character uses x and y. The others follow the pen, and a newline among them
    // still moves down because its b is negative.
    std::shared_ptr<HudSprite> sprite =
        i == 0 ? make_glyph_sprite(cursor, x, y, c) : make_glyph_sprite(cursor, after_last, same_line, c);
    // Characters past the limit are laid out all the same, so the cursor ends where the whole text
    // ends.
    if (i < keep) out.push_back(std::move(sprite));
  }
}

void layout_text_centred(std::vector<std::shared_ptr<HudSprite>>& out, TextCursor& cursor, std::int32_t x,
                         std::int32_t y, std::string_view text, std::uint32_t limit) {
  if (text.empty()) {
    out.clear();
    return;
  }
  // Read before the layout moves the cursor, because a relative x such as after_last depends on
  // the old pen position.
  const std::int32_t s = cursor.start_x(x, static_cast<unsigned char>(text[0]));
  layout_text_sprites(out, cursor, x, y, text, limit);
  const std::int32_t e = cursor.x;
  // From 320 to 420 the shift is 50, so the text starts at 270. One shift, measured at the last
  // line's end, serves every line; an end left of the start gives none. The cursor keeps its
  // unshifted position.
  const std::int32_t shift = e < s ? 0 : (e - s) / 2;
  for (const std::shared_ptr<HudSprite>& sprite : out) {
    if (!sprite) continue;
    sprite->x -= float(shift);
    sprite->update_draw_state();
  }
}

void print_hud_text(std::int64_t position, std::int32_t y, std::string_view text, std::int64_t param,
                    HudSpriteFactory factory, std::int64_t state) {
  const auto n = static_cast<std::int64_t>(text.size());
  // With 250 counted, 5 more characters fit and 6 are dropped. Spaces and newlines count too.
  if (n >= hud_text_limit - hud_text_sprites.count || !current_text_cursor) return;
  std::vector<std::shared_ptr<HudSprite>> laid_out;
  // text_at sets bit 32 and keeps x in the low half, so even x = 0 differs from text_centred, and
  // a negative x such as after_last comes back intact.
  if ((static_cast<std::uint64_t>(position) >> 32) != 0) {
    layout_text_sprites(laid_out, *current_text_cursor, static_cast<std::int32_t>(position), y, text, 0xffff);
  } else {
    layout_text_centred(laid_out, *current_text_cursor, static_cast<std::int32_t>(screen_centre_x), y, text,
                        0xffff);
  }
  for (std::shared_ptr<HudSprite>& sprite : laid_out) {
    if (sprite) {
      // Param and state are filled before attach, which may pack into them. Centring is done by
      // now too, so a fly-in takes the final place as its target.
      sprite->param = param;
      sprite->state = state;
      if (factory != nullptr) {
        // A factory may make none; the glyph then stays without a behaviour.
        sprite->set_behaviour(factory());
        if (sprite->behaviour) sprite->behaviour->attach(*sprite);
      }
    }
    hud_text_sprites.sprites.push_back(std::move(sprite));
  }
  hud_text_sprites.count += static_cast<std::int32_t>(n);
}

// The cursor is left alone, so a later print at after_last continues from the old pen position.
void clear_hud_text() {
  auto& sprites = hud_text_sprites.sprites;
  for (auto it = sprites.rbegin(); it != sprites.rend(); ++it) remove_overlay_image(*it);
  sprites.clear();
  hud_text_sprites.count = 0;
}

} // namespace tvl::game
