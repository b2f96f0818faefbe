// The text pen's layout, wrapping, localised texts, pictures and rainbow colours.
#include "neov/hud_text.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "assets/object_loader_registry.hpp"
#include "game/game_clock.hpp"
#include "game/live_settings.hpp"
#include "render/bitmap_font.hpp"
#include "render/screen_quad.hpp"
#include "render/screen_quad_sink.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace tvl::neov {

// Turns strings and text ids into quads pushed to the batcher. draw runs draw_pass up to three
// times, for shadow, outline and the text itself; draw_wrapped cuts a text into lines and hands
// them to draw; the id-based calls choose between a table text and a picture. The pen is plain
// state: draw_pass moves x and y on, so calls that draw twice put the position back in between.
// Pictures need bind_hud_texture_group to have filled their slots first, because a slot starts
// with handle -1 and is skipped until then.
std::array<HudPictureSlot, text_id_count> hud_picture_slots{};
std::uint8_t hud_picture_group = 0;
float hud_shift_x = 0.0f;
const game::BootValues hud_text_boot_values{boot_resets(), hud_picture_slots, hud_picture_group, hud_shift_x};

namespace {

// Widest line draw_wrapped allows, measured before the pen's width factor is applied.
constexpr float wrap_limit = 131.25f;
constexpr std::int16_t clipped_quad_flag = 0x100;

// Returns null without a batcher or for an index outside its font table. A new pen has font -1, so
// it draws nothing until set_font picks a font that exists.
const BitmapFont* font_of(const ScreenQuadSink* batcher, std::int16_t font) {
  if (batcher == nullptr || font < 0) return nullptr;
  const std::vector<BitmapFont>& fonts = batcher->fonts();
  return static_cast<std::size_t>(font) < fonts.size() ? &fonts[static_cast<std::size_t>(font)] : nullptr;
}

float factor_or_one(float f) { return f != 1.0f ? f : 1.0f; }

// Half advance of a character with the pen's width factor.
float half_advance(const BitmapFont& font, unsigned char c, float width_factor) {
  const float o = font.proportional ? font.half_width_texels[c] : font.glyph_half_width;
  return o * factor_or_one(width_factor);
}

bool valid_id(std::int32_t id) { return id >= 0 && static_cast<std::size_t>(id) < text_id_count; }

std::uint8_t language() { return game::text_language.load(); }

// Indexes the picture table unchecked, so the id must have passed valid_id first.
bool drawn_as_picture(std::int32_t id) {
  return language() == japanese_language && text_pictures[static_cast<std::size_t>(id)].no_picture == 0;
}

// Maps an angle to a byte along a cosine: 0 gives 255, half a turn gives 0.
std::uint8_t cycle_channel(float angle) {
  constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
  if (angle > two_pi) angle -= two_pi;
  return static_cast<std::uint8_t>((std::cos(angle) * 0.5f + 0.5f) * 255.0f);
}

} // namespace

HudText::HudText(ScreenQuadSink* batcher) : batcher(batcher) {}

// The font is set while scale is still 1, so the cell sizes taken from it are unscaled; size
// factors touch only width_factor and height_factor.
HudText text_pen(ScreenQuadSink& batcher, std::int16_t font, std::int32_t alignment, float x, float y,
                 std::uint32_t colour, float sx, float sy) {
  HudText t(&batcher);
  t.set_font(font);
  t.alignment = alignment;
  t.x = x;
  t.y = y;
  t.colour = colour;
  t.width_factor = sx;
  t.height_factor = sy;
  return t;
}

// An unknown font is still stored, but texture and cell sizes keep their old values. Cell sizes
// are taken from the font only when it changes or when they are zero, so sizes set by hand survive
// setting the same font again.
void HudText::set_font(std::int16_t n) {
  const bool changed = n != font;
  font = n;
  const BitmapFont* f = font_of(batcher, n);
  if (f == nullptr) return;
  font_texture = f->texture.handle;
  if (changed || cell_width == 0.0f) cell_width = f->half_cell[0] * scale;
  if (changed || cell_height == 0.0f) cell_height = f->half_cell[1] * scale;
}

// Shifts texture lookups down by whole cells, so one font can hold several rows of glyph variants:
// with a half cell of 16, row 2 adds 64. The horizontal offset is cleared as well.
void HudText::set_glyph_row(std::int32_t n) {
  glyph_u_offset = 0.0f;
  const BitmapFont* f = font_of(batcher, font);
  glyph_v_offset = f != nullptr ? 2.0f * f->half_cell[1] * static_cast<float>(n) : 0.0f;
}

// Leaves the pen after the last glyph, or, when the text ends in a newline, at the starting x one
// line lower. Each newline lowers y by a full glyph height, since y points up.
void HudText::draw_pass(std::string_view text) {
  const BitmapFont* fp = font_of(batcher, font);
  if (fp == nullptr) return;
  const BitmapFont& f = *fp;
  const float b = f.glyph_half_height * factor_or_one(height_factor);
  const float fixed_o = f.glyph_half_width * factor_or_one(width_factor);
  const float start_x = x;
  std::size_t pos = 0;
  bool first_line = true;
  while (pos < text.size()) {
    while (pos < text.size() && text[pos] == '\n') {
      y -= 2.0f * b;
      ++pos;
    }
    if (pos >= text.size()) break;
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    const std::string_view line = text.substr(pos, end - pos);
    float cx = start_x;
    // The width summed here is half the line's real width, because it adds half advances. Centring
    // therefore subtracts it once and right alignment twice: four characters of half advance 8
    // give 32, so the line starts 32 or 64 to the left.
    if (alignment != 0) {
      float width = 0.0f;
      if (f.proportional) {
        for (const char ch : line) width += f.half_width_texels[static_cast<unsigned char>(ch)];
        width *= factor_or_one(width_factor);
      } else {
        width = static_cast<float>(line.size()) * fixed_o;
      }
      if (first_line && end < text.size() && line.front() == ' ')
        width += f.proportional ? f.half_width_texels[10] : fixed_o;
      cx = alignment == 2 ? start_x - 2.0f * width : start_x - width;
    }
    for (std::size_t k = 0; k < line.size(); ++k) {
      // A mirrored pen reads the line backwards and, below, negates the texture half width, so
      // both the order and each glyph are flipped while the line keeps its place.
      const auto c = static_cast<unsigned char>(line[mirrored != 0 ? line.size() - 1 - k : k]);
      const float o = f.proportional ? half_advance(f, c, width_factor) : fixed_o;
      // Half the advance is added before the quad and half after it, which centres the glyph in
      // its own space.
      cx += o;
      // A centre of 0 marks a character with no picture; it draws nothing but still takes up its
      // advance, as a space does.
      if (f.centres[c][0] != 0.0f) {
        const float tu = f.centres[c][0] + glyph_u_offset;
        const float tv = f.centres[c][1] + glyph_v_offset;
        float thw = f.proportional ? f.half_width_units[c] : f.half_cell[0];
        if (mirrored != 0) thw = -thw;
        const float thh = f.half_cell[1];
        // The glyph scales change the drawn size only, not the advance, so an enlarged outline
        // glyph stays centred behind its text glyph.
        const float hw = glyph_width_scale * o;
        const float hh = glyph_height_scale * b;
        // Only the unscaled path adds hud_shift_x. The scaled one multiplies positions, sizes and
        // texture coordinates by the scale and drops quads that clipping leaves invisible.
        if (scale == 1.0f) {
          ScreenQuad q;
          make_centered_quad(q, f.texture.handle, cx + hud_shift_x, y, hw, hh, tu, tv, thw, thh, colour,
                             static_cast<std::int16_t>(quad_flags));
          batcher->push_quad(q);
        } else {
          ClippedScreenQuad q;
          make_clipped_centered_quad(q, f.texture.handle, virtual_screen_width, virtual_screen_height,
                                     cx * scale, y * scale, hw * scale, hh * scale, 1.0f, tu * scale,
                                     tv * scale, thw * scale, thh * scale, colour,
                                     static_cast<std::int16_t>(quad_flags | clipped_quad_flag));
          if (q.visible != 0) batcher->push_quad(q.quad);
        }
      }
      cx += o;
    }
    x = cx;
    if (end >= text.size()) break;
    x = start_x;
    // Resumes on the newline itself, so the loop above lowers y once for each newline, blank lines
    // included.
    pos = end;
    first_line = false;
  }
}

bool HudText::has_glyph(char c) const {
  const BitmapFont* f = font_of(batcher, font);
  return f != nullptr && f->centres[static_cast<unsigned char>(c)][0] != 0.0f;
}

// Later passes cover earlier ones, so the text must come last. Position is restored after the
// shadow and outline passes because draw_pass moves it; only the final pass leaves the pen
// advanced.
void HudText::draw(std::string_view text) {
  if (shadow_offset != 0.0f) {
    const HudText saved = *this;
    colour = shadow_colour;
    x += shadow_offset;
    y -= shadow_offset;
    draw_pass(text);
    colour = saved.colour;
    x = saved.x;
    y = saved.y;
  }
  // The outline is drawn in the shadow colour, and its glyph scales default to 0, so a pen that
  // sets this flag has to set them too or the outline has no size.
  if ((flags & 1) != 0) {
    const HudText saved = *this;
    colour = shadow_colour;
    glyph_width_scale = outline_glyph_width_scale;
    glyph_height_scale = outline_glyph_height_scale;
    draw_pass(text);
    colour = saved.colour;
    glyph_width_scale = saved.glyph_width_scale;
    glyph_height_scale = saved.glyph_height_scale;
    x = saved.x;
    y = saved.y;
  }
  draw_pass(text);
}

// Calls draw_pass directly, so the pen's own shadow_offset and outline flag have no effect here.
void HudText::draw_shadowed(float offset, std::string_view text) {
  const std::uint32_t own = colour;
  const float px = x, py = y;
  colour = shadow_colour;
  x += offset;
  y -= offset;
  draw_pass(text);
  colour = own;
  x = px;
  y = py;
  draw_pass(text);
}

// Lines may break after a space or a comma. The scan remembers the latest such place, and once the
// running width passes the limit it draws up to there and carries the rest over to the next line.
void HudText::draw_wrapped(std::string_view text) {
  const BitmapFont* fp = font_of(batcher, font);
  if (fp == nullptr) return;
  // Widths below are summed without the pen's factor, so the limit is divided by it instead: at
  // 0.5 a line may measure 262.5.
  const float limit = width_factor == 1.0f ? wrap_limit : wrap_limit / width_factor;
  const auto draw_line = [&](std::string_view piece, float squeeze) {
    // A line is cut to 254 characters and given a closing newline if it has none; that newline
    // returns x to the start and moves y down for the next piece.
    std::string line(piece.substr(0, std::min<std::size_t>(piece.size(), 254)));
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    const float own = width_factor;
    width_factor *= squeeze;
    draw(line);
    width_factor = own;
  };
  std::size_t line_start = 0;
  std::size_t last_break = std::string_view::npos;
  float width = 0.0f;
  float width_at_break = 0.0f;
  float squeeze = 1.0f;
  // Runs one step past the last character so that the end of the text counts as a line end. A text
  // ending in a newline, or an empty one, therefore moves the pen down by one more blank line.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool line_end = i == text.size() || text[i] == '\n';
    if (!line_end) {
      const auto c = static_cast<unsigned char>(text[i]);
      width += 2.0f * (fp->proportional ? fp->half_width_texels[c] : fp->glyph_half_width);
      if (c != ' ' && c != ',') continue;
    }
    const std::size_t after = line_end ? std::min(i + 1, text.size()) : i + 1;
    if (width > limit) {
      // Without an earlier break the line is narrowed through the width factor: a width of 175
      // against 131.25 gives a squeeze of 0.75. The length tested for the short last piece
      // includes its newline, so four letters before a newline or five at the end of the text stay
      // on the line.
      if (last_break == std::string_view::npos) {
        // One long word: it stays, squeezed to fit.
        squeeze = limit / width;
      } else if (line_end && after - last_break < 6) {
        // A short last piece after the earlier break stays on the line, unsqueezed.
        squeeze = 1.0f;
      } else {
        draw_line(text.substr(line_start, last_break - line_start), squeeze);
        line_start = last_break;
        // What remains is the width of the text after the break, which now starts the new line.
        width -= width_at_break;
        last_break = std::string_view::npos;
        squeeze = line_end && width > limit ? limit / width : 1.0f;
      }
    }
    if (!line_end) {
      last_break = after;
      width_at_break = width;
      continue;
    }
    draw_line(text.substr(line_start, after - line_start), squeeze);
    line_start = after;
    last_break = std::string_view::npos;
    width = 0.0f;
    squeeze = 1.0f;
  }
}

// A zero w or h keeps the pen's own factor. The product stays in the pen, so applying an entry of
// 0.8 twice, with the pen's factor passed back in, leaves 0.64.
void HudText::apply_text_style(std::int32_t id, float w, float h) {
  if (!valid_id(id)) return;
  const float entry = text_table(language())[static_cast<std::size_t>(id)].width_factor;
  width_factor = (w != 0.0f ? w : width_factor) * (entry != 0.0f ? entry : 1.0f);
  if (h != 0.0f) height_factor = h;
}

// The text path changes the pen's width factor and position; the picture path leaves the pen as it
// was.
void HudText::draw_text_id(std::int32_t id) {
  if (!valid_id(id)) return;
  if (drawn_as_picture(id)) {
    draw_text_picture(id);
    return;
  }
  apply_text_style(id, width_factor, height_factor);
  draw(text_table(language())[static_cast<std::size_t>(id)].text);
}

void HudText::draw_text_id_shadowed(float offset, std::int32_t id) {
  if (!valid_id(id)) return;
  if (drawn_as_picture(id)) {
    draw_text_picture(id);
    return;
  }
  apply_text_style(id, width_factor, height_factor);
  draw_shadowed(offset, text_table(language())[static_cast<std::size_t>(id)].text);
}

void HudText::draw_text_picture(std::int32_t id) {
  if (!valid_id(id) || batcher == nullptr) return;
  const TextPicture& row = text_pictures[static_cast<std::size_t>(id)];
  const HudPictureSlot& slot = hud_picture_slots[static_cast<std::size_t>(id)];
  if (row.no_picture != 0 || row.texture_name.empty() || slot.handle == 0 ||
      slot.handle == static_cast<AssetHandle>(-1))
    return;
  // Pictures of group 1 show whichever group is bound; others only while theirs was the last one
  // bound.
  if (row.group != 1 && row.group != hud_picture_group) return;
  const float s = row.scale != 0.0f ? row.scale : 1.0f;
  const float c = slot.half_width * s;
  const float b = slot.half_height * s;
  // With x at 320 and a half width of 50, the picture spans 320 to 420, 270 to 370 or 220 to 320
  // for alignments 0, 1 and 2.
  float left = alignment == 0 ? x : alignment == 1 ? x - c : x - 2.0f * c;
  float right = alignment == 0 ? x + 2.0f * c : alignment == 1 ? x + c : x;
  left += row.x_offset;
  right += row.x_offset;
  if (row.number != 0) {
    // Works on a copy, so the number's font, alignment and position do not leak into this pen.
    HudText number = *this;
    number.set_font(11);
    number.alignment = 2;
    number.width_factor = 0.5f;
    number.height_factor = 1.0f;
    number.x = left + 40.0f;
    number.y = y + row.y_offset;
    number.draw(fmt::format("{:d} ", row.number));
    right += 40.0f;
  }
  const float centre_y = y + row.y_offset;
  draw_picture_quad(*batcher, quad_flags, slot.handle, left, centre_y - b, right, centre_y + b, slot.aspect,
                    colour);
}

const std::array<LocalisedText, text_id_count>& text_table(std::uint8_t language) {
  // Codes and table indices differ: code 5 is stored at index 4, and code 4 takes the default
  // table along with any unknown value.
  switch (language) {
    case 1: return localised_texts[1];
    case 2: return localised_texts[2];
    case 3: return localised_texts[3];
    case 5: return localised_texts[4];
    default: return localised_texts[0];
  }
}

// Empty for a bad id and also for a text shown as a picture, so an empty result does not mean the
// table has no text.
std::string_view localised_text(std::int32_t id) {
  if (!valid_id(id)) return {};
  if (drawn_as_picture(id)) return {};
  return text_table(language())[static_cast<std::size_t>(id)].text;
}

std::int32_t track_name_text_id(std::int32_t track) {
  // Tracks 0 to 6 give ids 18 to 24. The fallback 255 lies past the table, so the drawing calls
  // ignore it.
  return track >= 0 && track <= 6 ? 18 + track : no_text_id;
}

// Fills slots of this group only; other groups keep their handles, and the group stored here
// decides whether they are drawn.
void bind_hud_texture_group(std::uint8_t group) {
  hud_picture_group = group;
  for (std::size_t id = 0; id < text_id_count; ++id) {
    const TextPicture& row = text_pictures[id];
    if (row.no_picture != 0 || row.group != group || row.texture_name.empty()) continue;
    HudPictureSlot& slot = hud_picture_slots[id];
    AssetHandle handle = 0;
    const DecodedTexture* texture = find_texture_handle(row.texture_name, &handle);
    // The zero height test also keeps the aspect division below valid. A 256 by 64 texture gives
    // aspect 4 and half sizes 128 and 32.
    if (texture == nullptr || texture->height == 0) {
      slot.handle = static_cast<AssetHandle>(-1);
      continue;
    }
    const auto w = static_cast<float>(texture->width);
    const auto h = static_cast<float>(texture->height);
    slot = {handle, w / h, w * 0.5f, h * 0.5f};
  }
}

void draw_picture_quad(ScreenQuadSink& batcher, std::uint16_t quad_flags, AssetHandle texture, float left,
                       float bottom, float right, float top, float aspect, std::uint32_t colour) {
  // The longer side of the texture spans 256 units and the shorter one its share, so aspect 4
  // gives tv 32. The same pair serves as centre and half extent, which makes the quad cover the
  // picture from 0.
  float tu = 128.0f, tv = 128.0f;
  if (aspect > 1.0f) {
    tv = 128.0f / aspect;
  } else if (aspect < 1.0f) {
    tu = 128.0f * aspect;
  }
  ScreenQuad q;
  const float cx = (left + right) * 0.5f + hud_shift_x;
  const float cy = (bottom + top) * 0.5f;
  make_centered_quad(q, texture, cx, cy, (right - left) * 0.5f, (top - bottom) * 0.5f, tu, tv, tu, tv, colour,
                     static_cast<std::int16_t>(quad_flags));
  batcher.push_quad(q);
}

char level_glyph(std::uint32_t level) {
  // Only the low two bits select, which keeps the index inside the table; 5 reads as 1.
  constexpr std::array<char, 4> glyphs{' ', '\x01', '\x06', ' '};
  return glyphs[level & 3u];
}

char ghost_level_glyph(std::uint32_t level) {
  constexpr std::array<char, 4> glyphs{0, '\x01', '\x06', 0};
  return glyphs[level & 3u];
}

// The three channels run a third of a turn apart, red in the low byte and alpha full. Phase 0
// gives red 255 with green and blue 63.
std::uint32_t cycle_colour(float phase) {
  const float a = 2.0f * std::numbers::pi_v<float> * phase;
  const float third = 2.0f * std::numbers::pi_v<float> / 3.0f;
  return 0xFF000000u | static_cast<std::uint32_t>(cycle_channel(a)) |
         static_cast<std::uint32_t>(cycle_channel(a + third)) << 8 |
         static_cast<std::uint32_t>(cycle_channel(a + 2.0f * third)) << 16;
}

// One cycle lasts 2^k milliseconds. A power of two lets the mask replace a modulo, and the
// unsigned sum wraps cleanly for negative offsets. With k 10, offset 0 and the clock at 1280, t is
// 256 of 1024, a phase of 0.25.
std::uint32_t cycle_colour_at(std::int32_t offset, std::int32_t k) {
  const std::uint32_t period = 1u << std::clamp(k, 0, 30);
  const auto now = static_cast<std::uint32_t>(game::millisecond_clock.load());
  const std::uint32_t t = (static_cast<std::uint32_t>(offset) + now) & (period - 1);
  return cycle_colour(static_cast<float>(t) / static_cast<float>(period));
}

} // namespace tvl::neov
