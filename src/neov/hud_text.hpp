// The newer game's text pen: a value-type record of font, position, scales, colours and shadow
// that lays strings out glyph by glyph into screen quads on the 640 x 480 virtual screen (y up);
// the localised screen texts by id in five text languages, drawn as pictures in japanese; and the
// rainbow colour of blinking and cycling texts. Main thread only.
#pragma once

#include "assets/asset_handle.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace tvl {
class ScreenQuadSink;
struct BitmapFont;
} // namespace tvl

namespace tvl::neov {

// Font indices of the batcher's font table the screens write with.
inline constexpr std::int16_t font_digit8 = 5;
inline constexpr std::int16_t font_seven_segment = 6;
inline constexpr std::int16_t font_8x8 = 8;
inline constexpr std::int16_t font_12x12 = 9;
inline constexpr std::int16_t font_large = 11;
inline constexpr std::int16_t font_medium = 12;
inline constexpr std::int16_t font_odometer = 15;
inline constexpr std::int16_t font_flag = 18;
inline constexpr std::int16_t font_phone = 21;
inline constexpr std::int16_t font_verdana = 23;
inline constexpr std::int16_t font_verdana2 = 24;

// Quad flags of the race HUD's pieces: those at the right edge move out to it on a window wider
// than 4:3 (the anchor bit, render/screen_quad.hpp), those in the middle stay.
inline constexpr std::uint16_t hud_right_edge_flags = 10;
inline constexpr std::uint16_t hud_middle_flags = 12;

// The text colours the screens share (RGBA8, red in the low byte).
inline constexpr std::uint32_t white = 0xFFFFFFFFu;
inline constexpr std::uint32_t red = 0xFF0000FFu;

struct HudText {
  explicit HudText(ScreenQuadSink* batcher);

  void copy_from(const HudText& other) { *this = other; }
  void set_font(std::int16_t n);
  void set_glyph_row(std::int32_t n);
  void draw(std::string_view text);
  void draw_shadowed(float offset, std::string_view text);
  void draw_wrapped(std::string_view text);
  void apply_text_style(std::int32_t id, float width_factor, float height_factor);
  void draw_text_id(std::int32_t id);
  void draw_text_id_shadowed(float offset, std::int32_t id);
  void draw_text_picture(std::int32_t id);
  // One layout pass of the text with the pen's current settings.
  void draw_pass(std::string_view text);
  // Whether the pen's font has a picture for the character (text drawn in it skips those without).
  bool has_glyph(char c) const;

  ScreenQuadSink* batcher = nullptr;
  std::int16_t font = -1;
  std::uint8_t mirrored = 0;
  AssetHandle font_texture = 0;
  // 0 left, 1 centred, 2 right.
  std::int32_t alignment = 0;
  float x = 0.0f;
  float y = 0.0f;
  float scale = 1.0f;
  float cell_width = 0.0f;
  float cell_height = 0.0f;
  float width_factor = 1.0f;
  float height_factor = 1.0f;
  float glyph_width_scale = 1.0f;
  float glyph_height_scale = 1.0f;
  float glyph_u_offset = 0.0f;
  float glyph_v_offset = 0.0f;
  float shadow_offset = 0.0f;
  float outline_glyph_width_scale = 0.0f;
  float outline_glyph_height_scale = 0.0f;
  std::uint32_t colour = 0xFFFFFFFFu;
  std::uint32_t shadow_colour = 0xAF000000u;
  // Bit 0: an outline pass.
  std::uint8_t flags = 0;
  std::uint16_t quad_flags = 0;
};

// A pen of the font at (x, y), aligned 0 left, 1 centred, 2 right, in colour, at size factors (sx, sy):
// how every HUD and overlay text starts.
HudText text_pen(ScreenQuadSink& batcher, std::int16_t font, std::int32_t alignment, float x, float y,
                 std::uint32_t colour, float sx = 1.0f, float sy = 1.0f);

struct LocalisedText {
  std::string_view text;
  // 0 = none.
  float width_factor = 0.0f;
};

struct TextPicture {
  std::string_view texture_name;
  std::uint8_t no_picture = 0;
  std::uint8_t group = 0;
  std::uint16_t number = 0;
  float y_offset = 0.0f;
  float scale = 0.0f;
  float x_offset = 0.0f;
};

struct HudPictureSlot {
  AssetHandle handle = static_cast<AssetHandle>(-1);
  float aspect = 1.0f;
  float half_width = 0.0f;
  float half_height = 0.0f;
};

inline constexpr std::size_t text_id_count = 117;
inline constexpr std::int32_t no_text_id = 255;
inline constexpr std::uint8_t japanese_language = 4;
// The mileage milestone between 1500 and 5000 that text 93 and its picture show.
inline constexpr std::uint16_t third_mileage_milestone = 2500;

// Per text language 0, 1, 2, 3 and 5 (index 4 is spanish): 117 texts.
extern const std::array<std::array<LocalisedText, text_id_count>, 5> localised_texts;
extern const std::array<TextPicture, text_id_count> text_pictures;
extern std::array<HudPictureSlot, text_id_count> hud_picture_slots;
extern std::uint8_t hud_picture_group;
// Added to the x of glyphs and pictures drawn at scale 1 (the race HUD's horizontal shift).
extern float hud_shift_x;

// The table of a text language (japanese shares the english table).
const std::array<LocalisedText, text_id_count>& text_table(std::uint8_t language);
std::string_view localised_text(std::int32_t id);
std::int32_t track_name_text_id(std::int32_t track);
void bind_hud_texture_group(std::uint8_t group);
void draw_picture_quad(ScreenQuadSink& batcher, std::uint16_t quad_flags, AssetHandle texture, float left,
                       float bottom, float right, float top, float aspect, std::uint32_t colour);
std::uint32_t cycle_colour(float phase);
// The picture cell of the HUD fonts drawn beside a name for driving level 1 (advanced) or 2
// (extreme); a space for the normal level and anything else.
char level_glyph(std::uint32_t level);
// A ghost's: 0 (nothing) for the normal level.
char ghost_level_glyph(std::uint32_t level);
std::uint32_t cycle_colour_at(std::int32_t offset, std::int32_t k);

} // namespace tvl::neov
