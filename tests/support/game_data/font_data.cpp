// Font textures laid out by the games' own font tables, with glyphs rasterized from the
// program's embedded interface font, and labelled HUD sprites.
#include "support/game_data/font_data.hpp"

#include "support/game_data/model_data.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <tuple>

#include "cgm/hud_map.hpp"
#include "game/digit_font.hpp"
#include "game/sprite_font.hpp"
#include "render/bitmap_font.hpp"
#include "support/game_data/canvas.hpp"
#include "support/game_data/model_data.hpp"
#include "support/game_data/track_data.hpp"
#include "neov/minimap.hpp"

namespace tvl::test::game_data {

namespace {

int pow2_at_least(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}

// A texture size of at least w x h whose sides are powers of two at most 8 to 1.
std::pair<int, int> texture_size(int w, int h) {
  int tw = pow2_at_least(std::max(w, 1)), th = pow2_at_least(std::max(h, 1));
  if (tw > 8 * th) th = tw / 8;
  if (th > 8 * tw) tw = th / 8;
  return {tw, th};
}

// The odometer's sheet holds two digit strips: its letters are the digits a strip rolls on to.
// The seven-segment fonts' back quote and caret are the separators of a time with no digits
// lit (the blank time of an empty best-times row): the minutes and seconds marks again. Their
// narrow '?' cell leads every race time: left blank, as a glyph squeezed into it would show as a
// first character cut off.
char sheet_glyph(std::string_view font, char c) {
  if (font == "FN_SEVENSEG" || font == "FN_SEVENSGA")
    return c == '`' ? '\'' : c == '^' ? '"' : c == '?' ? ' ' : c;
  if (font != "ODOMETER") return c;
  if (c >= 'a' && c <= 'f') return static_cast<char>('0' + (c - 'a'));
  if (c >= 'g' && c <= 'p') return static_cast<char>('0' + (c - 'g'));
  if (c >= 'A' && c <= 'F') return static_cast<char>('0' + (c - 'A'));
  return c;
}

RomTexture bitmap_font_texture(const BitmapFontDesc& d, std::uint8_t mode) {
  struct Cell {
    char c;
    int x, y, w;
  };
  std::vector<Cell> cells;
  const int cw = d.cell_width, ch = d.cell_height;
  const auto xo = static_cast<int>(d.x_offset), yo = static_cast<int>(d.y_offset);
  if (!d.edges.empty()) {
    int row = 0;
    float e = d.edges[0];
    const std::size_t n = std::min(d.glyphs.size(), d.edges.size() - 1);
    for (std::size_t i = 0; i < n; ++i) {
      const float next = d.edges[i + 1];
      if (next > e) {
        cells.push_back({d.glyphs[i], static_cast<int>(e), yo + row * ch, static_cast<int>(next - e)});
      } else {
        ++row;
        cells.push_back({d.glyphs[i], 0, yo + row * ch, static_cast<int>(next)});
      }
      e = next;
    }
  } else if (d.edges_unknown) {
    // A font whose edges the program measures on its texture: glyphs of their own widths packed
    // in rows of the cell height, three texels apart, as a proportional font sheet is.
    int x = 0, row = 0;
    for (char c : d.glyphs) {
      const bool narrow = std::string_view(".,:;'!|il1`").find(c) != std::string_view::npos;
      const int w = narrow ? std::max(3, cw / 2) : cw;
      if (x + w > 256) {
        x = 0;
        ++row;
      }
      cells.push_back({c, x, yo + row * ch, w});
      x += w + 3;
    }
  } else {
    const std::size_t per_row = d.glyphs_per_row == 0 ? d.glyphs.size() : d.glyphs_per_row;
    for (std::size_t i = 0; i < d.glyphs.size(); ++i)
      cells.push_back({d.glyphs[i], xo + static_cast<int>(i % per_row) * cw,
                       yo + static_cast<int>(i / per_row) * ch, cw});
  }
  int w = 0, h = 0;
  for (const Cell& c : cells) {
    w = std::max(w, c.x + c.w);
    h = std::max(h, c.y + ch);
  }
  // A sheet whose rows start one texel down still fills a 256-texel texture: its last texel row
  // is cut, as the 256-unit texture space the font's cells are laid out in expects.
  if (h > 256 && h - yo <= 256) h = 256;
  const auto [tw, th] = texture_size(w, h);
  Canvas canvas(tw, th);
  for (const Cell& c : cells)
    if (c.c != ' ')
      GlyphSource::instance().draw_text(canvas, std::string(1, sheet_glyph(d.texture_name, c.c)), c.x, c.y,
                                        c.w, ch, white);
  return canvas.texture(std::string(d.texture_name), mode);
}

RomTexture sprite_font_texture(const game::SpriteFont& font, Rgba colour, std::uint8_t mode) {
  Canvas canvas(static_cast<int>(font.texture_width), static_cast<int>(font.texture_height));
  std::set<std::pair<int, int>> drawn;
  for (const game::SpriteGlyph& g : font.glyphs) {
    // Lower-case letters share the capitals' cells.
    if (!drawn.insert({g.x, g.row}).second) continue;
    const std::string text = g.character == '{'   ? "<"
                             : g.character == '}' ? "END"
                                                  : std::string(1, static_cast<char>(g.character));
    GlyphSource::instance().draw_text(canvas, text, g.x, g.row, g.advance, font.line_height, colour);
  }
  return canvas.texture(std::string(font.texture_name), mode);
}

// A digit font that no bitmap font shares: cells of its size from the top left, row by row,
// holding the digits (or, for a font whose cell is the value shown, the cell's number).
RomTexture digit_font_texture(const game::DigitFont& font, std::uint8_t mode) {
  const bool by_value = font.kind == game::DigitFont::cell_is_value;
  const int cw = font.cell_width, ch = font.cell_height;
  int tw = 0, th = 0;
  if (by_value) {
    tw = th = 256;
  } else {
    for (int w = 32; w <= 1024 && tw == 0; w *= 2) {
      const int per_row = w / cw;
      if (per_row == 0) continue;
      const auto [sw, sh] = texture_size(w, ((10 + per_row - 1) / per_row) * ch);
      if (sw == w) {
        tw = sw;
        th = sh;
      }
    }
  }
  Canvas canvas(tw, th);
  const int per_row = tw / cw;
  const int count = by_value ? per_row * (th / ch) : 10;
  for (int i = 0; i < count; ++i)
    GlyphSource::instance().draw_text(canvas, std::to_string(by_value ? i : i % 10), (i % per_row) * cw,
                                      (i / per_row) * ch, cw, ch, white);
  return canvas.texture(font.texture_name, mode);
}

// Names the HUDs and front ends of both games look their sprites up by.
constexpr std::string_view hud_sprite_names[] = {
    "ADVANCED",
    "AUTOTRANS",
    "BLUE",
    "BRAKE",
    "BRAKES1",
    "BRTLINE_DRIVER1",
    "BRTLINE_DRIVER2",
    "CARICON",
    "CARICONGLOW",
    "CDPLAYER",
    "CLUTCH",
    "COUNTDOWN1",
    "COUNTDOWN2",
    "COUNTDOWN3",
    "DANGER",
    "DANGEROUS",
    "EXTREME",
    "FEEDFULL",
    "FEEDMORE",
    "FEEDREG",
    "FINISH",
    "FRAME1",
    "GAMEOVER",
    "GASPEDAL",
    "GOLDCOIN64_O",
    "GOLDCOIN64_R",
    "GREEN",
    "JAUTOTRANS",
    "JJOINNOW",
    "JMANUAL",
    "JOIN",
    "JOINNOW",
    "JOIN_GLOW",
    "JWAITJOIN",
    "KEYPAD_SM",
    "KPH",
    "LINKLIGHT",
    "LOGOE",
    "LOGOO",
    "LOGOV",
    "LOGOX",
    "MANUAL",
    "MGUVARROWS",
    "MPH",
    "MUSIC_FULL",
    "MUSIC_OFF",
    "MUSIC_THIRD",
    "NODRONES",
    "NORMAL",
    "NOVICE",
    "NOW",
    "NOW_GLOW",
    "OPTIONS",
    "ORANGE",
    "PANEL00",
    "PANEL01",
    "PANEL02",
    "PANEL03",
    "PEDAL",
    "PMETER",
    "PURPLE",
    "RED",
    "RESULTS",

    "SOLO",
    "SPEEDCON00",
    "SPEEDCON01",
    "SPEEDO_FRAME",
    "START",
    "TACH_OFF",
    "TACH_ON",
    "TEAL",
    "WAITJOIN",
    "WHITE",
    "WRONGWAY",
    "WRONGWAYTEXT",
    "XLNTDRIVER1",
    "XLNTDRIVER2",
    "YELLOW",
    "ZVK",
    "ZVK_BW",
    "BLACK",
    "BLACK2",
};

// The text a sprite shows: its name, or what the name stands for.
std::string label_of(std::string_view name) {
  if (name.starts_with("COUNTDOWN")) return std::string(1, name.back());
  if (name.starts_with("PLACE_")) return std::string(name.substr(6));
  if (name.starts_with("TRKNUMBER")) return std::string(name.substr(9));
  if (name.starts_with("HSICON")) return std::string(name.substr(6));
  // The best-times titles are the two halves of one banner, as the older game's are.
  if (name.starts_with("XLNTDRIVER")) return name.ends_with('1') ? "EXCELLENT" : "DRIVERS";
  if (name.starts_with("BRTLINE_DRIVER")) return name.ends_with('1') ? "BRIGHTLINE" : "DRIVERS";
  // The Japanese variants of a sprite carry a J before its name.
  if (name.starts_with("J") && std::find(std::begin(hud_sprite_names), std::end(hud_sprite_names),
                                         name.substr(1)) != std::end(hud_sprite_names))
    return label_of(name.substr(1));
  return std::string(name);
}

} // namespace

namespace {

// A framed label band across the top of a canvas; a canvas taller than the band stays clear below.
RomTexture label_on_canvas(std::string name, const std::string& text, int h, std::uint8_t mode) {
  const int band = 32;
  const auto [w, unused] = texture_size(std::clamp(static_cast<int>(text.size()) * 18 + 8, 32, 256), band);
  Canvas canvas(w, band, {10, 20, 40, 190});
  canvas.fill(0, 0, w, 2, white);
  canvas.fill(0, band - 2, w, 2, white);
  canvas.fill(0, 0, 2, band, white);
  canvas.fill(w - 2, 0, 2, band, white);
  GlyphSource::instance().draw_text(canvas, text, 3, 3, w - 6, band - 6, {255, 230, 120, 255});
  if (h > band) {
    canvas.height = h;
    canvas.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), Rgba{0, 0, 0, 0});
  }
  return canvas.texture(std::move(name), mode);
}

// The best-times screens' driver titles are whole square pictures, drawn over the table as such:
// the title across the top, clear below so that the table's top rows show through.
bool is_driver_title(std::string_view name) {
  if (name.starts_with("J")) name.remove_prefix(1);
  return name.starts_with("XLNTDRIVER") || name.starts_with("BRTLINE_DRIVER");
}

} // namespace

RomTexture label_texture(std::string name, const std::string& text, std::uint8_t mode) {
  return label_on_canvas(std::move(name), text, 32, mode);
}

namespace {

// The textures are the same in every group of a layout: drawn once per layout.
class DrawnOnce {
public:
  const std::vector<RomTexture>& get(std::uint8_t mode, std::vector<RomTexture> (*make)(std::uint8_t)) {
    std::lock_guard lock(mutex_);
    auto [it, fresh] = cache_.try_emplace(mode);
    if (fresh) it->second = make(mode);
    return it->second;
  }

private:
  std::mutex mutex_;
  std::map<std::uint8_t, std::vector<RomTexture>> cache_;
};

// Sheets the program cuts into cells by a font's table, whose cells are pictures rather than the
// table's glyph characters: the lap flag's frames and the gear shifters' positions.
std::vector<RomTexture> picture_sheets(std::uint8_t mode) {
  std::vector<RomTexture> out;
  const GlyphSource& glyphs = GlyphSource::instance();
  const Rgba frame{200, 200, 220, 255};
  const Rgba panel{10, 20, 40, 150};
  // Lap flag, 15 x 16, five frames of a waving chequer.
  {
    Canvas c(128, 16);
    for (int f = 0; f < 5; ++f) {
      c.fill(f * 15 + 1, 0, 1, 16, frame);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
          c.fill(f * 15 + 2 + x * 3, 1 + y * 3 + ((x + f) % 2), 3, 3,
                 (x + y) % 2 == 0 ? Rgba{255, 255, 255, 255} : Rgba{20, 20, 20, 255});
    }
    out.push_back(c.texture("FLAG", mode));
  }
  // Shifters in 51 x 64 cells: the older game cuts its six (N, four gears, R) by sprite cell; the
  // newer game's font table reads five (R, four gears) from a sheet of 256 texture units. The
  // automatic's R N D in 40 x 64 cells.
  const auto shifter = [&](std::string name, int width, int cell_width, std::string_view labels) {
    Canvas c(width, 64);
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const int x = static_cast<int>(i) * cell_width;
      c.fill(x + 2, 2, cell_width - 4, 60, panel);
      draw_frame(c, x + 2, 2, cell_width - 4, 60, 2, frame);
      glyphs.draw_text(c, std::string(1, labels[i]), x + 4, 12, cell_width - 8, 40, {255, 230, 120, 255});
    }
    out.push_back(c.texture(std::move(name), mode));
  };
  if (mode == layout_of(2)) {
    shifter("SHIFTER", 256, 51, "R1234");
  } else {
    shifter("SHIFTER", 512, 51, "N1234R");
  }
  shifter("AUTOSHIFT", 128, 40, "RND");
  return out;
}

std::vector<RomTexture> draw_font_textures(std::uint8_t mode) {
  std::vector<RomTexture> out;
  std::set<std::string, std::less<>> names;
  // Drawn before the fonts, so a font of the same name is not drawn as its glyph characters.
  for (RomTexture& t : picture_sheets(mode)) {
    names.insert(t.name);
    out.push_back(std::move(t));
  }
  for (const BitmapFontDesc& d : bitmap_font_table) {
    if (names.contains(d.texture_name)) continue;
    out.push_back(bitmap_font_texture(d, mode));
    names.insert(std::string(d.texture_name));
  }
  const std::pair<int, Rgba> sprite_fonts[] = {
      {1, white}, {3, white}, {4, {230, 40, 40, 255}}, {5, {250, 220, 40, 255}}};
  for (const auto& [number, colour] : sprite_fonts)
    out.push_back(sprite_font_texture(*game::sprite_font(number), colour, mode));
  for (int i = 0; i < game::DigitFont::count; ++i) {
    const game::DigitFont& font = game::digit_font(i);
    if (!names.contains(font.texture_name)) out.push_back(digit_font_texture(font, mode));
  }
  return out;
}

// The older game's race HUD pictures and sprite sheets, cell for cell as its behaviours pick them.
constexpr std::array<Rgba, 9> car_dot_colours{{{150, 150, 150, 255},
                                               {230, 40, 40, 255},
                                               {40, 120, 240, 255},
                                               {250, 220, 40, 255},
                                               {40, 200, 80, 255},
                                               {240, 140, 30, 255},
                                               {170, 70, 220, 255},
                                               {240, 240, 240, 255},
                                               {40, 210, 210, 255}}};

// The road on the older game's track pictures, apart from every car dot's colour.
constexpr Rgba map_road{150, 120, 80, 255};

std::vector<RomTexture> race_hud_pictures(std::uint8_t mode) {
  const GlyphSource& glyphs = GlyphSource::instance();
  const Rgba frame{200, 200, 220, 255};
  const Rgba panel{10, 20, 40, 150};
  std::vector<RomTexture> out;
  // Tachometer: the two halves of a dial's rim with its marks.
  for (const bool left : {true, false}) {
    Canvas c(64, 64);
    for (int k = 0; k <= 5; ++k) {
      const float a = (left ? 120.0f + 12.0f * float(k) : 0.0f + 12.0f * float(k)) * 3.14159265f / 180.0f;
      const float cx = left ? 63.0f : 0.0f;
      draw_line(c, cx + 40.0f * std::cos(a), 8.0f + 40.0f * std::sin(a), cx + 56.0f * std::cos(a),
                8.0f + 56.0f * std::sin(a), {255, 200, 60, 255});
    }
    out.push_back(c.texture(left ? "NEWTACH15L" : "NEWTACH15R", mode));
  }
  {
    Canvas c(8, 8);
    c.fill(0, 0, 8, 8, {255, 255, 255, 255});
    c.fill(2, 2, 4, 4, {255, 60, 40, 255});
    out.push_back(c.texture("DOT", mode));
  }
  // Player markers: a numbered tag per car.
  {
    Canvas c(128, 16);
    for (int i = 0; i < 8; ++i) {
      c.fill(i * 16 + 1, 0, 14, 12, car_dot_colours[std::size_t(i + 1)]);
      glyphs.draw_text(c, std::to_string(i + 1), i * 16 + 2, 0, 12, 12, {0, 0, 0, 255});
      c.fill(i * 16 + 6, 12, 4, 4, car_dot_colours[std::size_t(i + 1)]);
    }
    out.push_back(c.texture("MARKERS", mode));
  }
  // Map dots, 7 x 7: a computer car's, then one per colour.
  {
    Canvas c(64, 16);
    for (int i = 0; i < 10; ++i)
      c.fill((i % 9) * 7 + 1, (i / 9) * 7 + 1, 5, 5, car_dot_colours[std::size_t(i % 9)]);
    out.push_back(c.texture("TMAPDOT", mode));
  }
  // Radar arrows, 7 x 8: a row per turn step (3 and 4 the viewed car's heading), a column per
  // colour (0 a computer car's).
  {
    Canvas c(64, 64);
    for (int step = 0; step < 8; ++step) {
      const int k = step < 4 ? step : 7 - step;
      const float side = step < 4 ? 1.0f : -1.0f;
      const float a = (90.0f - 30.0f * float(k)) * 3.14159265f / 180.0f;
      const float dx = side * 3.0f * std::sin(a), dy = -3.5f * std::cos(a);
      for (int col = 0; col < 9; ++col) {
        const float x = float(col * 7) + 3.0f, y = float(step * 8) + 3.5f;
        for (const float o : {-0.5f, 0.5f})
          draw_line(c, x - dx + o, y - dy, x + dx + o, y + dy, car_dot_colours[std::size_t(col)]);
        c.fill(static_cast<int>(std::lround(x + dx)) - 1, static_cast<int>(std::lround(y + dy)) - 1, 2, 2,
               car_dot_colours[std::size_t(col)]);
      }
    }
    out.push_back(c.texture("TRAFFIC", mode));
  }
  // The radar strip's frame: top with its title, the sides, the bottom.
  {
    Canvas top(64, 64, {10, 20, 40, 60});
    top.fill(0, 0, 64, 4, frame);
    top.fill(0, 0, 4, 64, frame);
    top.fill(60, 0, 4, 64, frame);
    glyphs.draw_text(top, "RADAR", 6, 6, 52, 14, frame);
    out.push_back(top.texture("MAPFRAME1", mode));
    Canvas side(4, 32, frame);
    out.push_back(side.texture("MAPFRAME2", mode));
    Canvas bottom(64, 8, frame);
    out.push_back(bottom.texture("MAPFRAME3", mode));
  }
  // Wrong-way arrows point right; the left ones are drawn mirrored.
  {
    Canvas c(32, 32);
    c.fill(2, 12, 16, 8, {255, 60, 40, 255});
    for (int x = 0; x < 12; ++x) c.fill(18 + x, 4 + x * 2 / 3, 1, 24 - x * 4 / 3, {255, 60, 40, 255});
    out.push_back(c.texture("HUDARROW", mode));
  }
  // Track pictures: the first piece of every track, a second for tracks 1 and 3 (its offset from
  // the first in texels), each with the track's road drawn where the game's map places the cars.
  // The HUD keeps a picture's width clear left of its right edge: what lies past it stays clear.
  for (int t = 1; t <= 7; ++t)
    for (int piece = 1; piece <= ((t == 1 || t == 3) ? 2 : 1); ++piece) {
      const game::Vec2f shift = piece == 1 ? game::Vec2f{}
                                : t == 1   ? game::Vec2f{62, 128}
                                           : game::Vec2f{128, 0};
      const int drawn_width = std::min(128, static_cast<int>(cgm::track_picture_width(t - 1) - shift.x));
      const int drawn_height = t == 1 && piece == 2 ? 48 : 128;
      Canvas c(128, 128);
      c.fill(0, 0, drawn_width, drawn_height, {10, 20, 40, 120});
      draw_frame(c, 0, 0, drawn_width, drawn_height, 2, frame);
      const TrackShape shape = track_shape(1, t - 1);
      // Scene (x, z) is road (y, x).
      for (int i = 0; i < shape.segments; ++i) {
        const game::Vec3 a = shape.centre(i), b = shape.centre(i + 1);
        const game::Vec2f p = cgm::track_map_texel(t - 1, a.y, a.x),
                          q = cgm::track_map_texel(t - 1, b.y, b.x);
        for (const float o : {-0.5f, 0.0f, 0.5f})
          for (const float k : {-0.5f, 0.0f, 0.5f})
            draw_line(c, p.x - shift.x + o, p.y - shift.y + k, q.x - shift.x + o, q.y - shift.y + k,
                      map_road);
      }
      out.push_back(c.texture("TRACK" + std::to_string(t) + "_" + std::to_string(piece), mode));
    }
  // The panels behind the race time and the checkpoint time.
  for (const char* name : {"TIMETOP", "TIMEBOT"}) {
    Canvas c(128, 32, panel);
    draw_frame(c, 0, 0, 128, 32, 1, frame);
    out.push_back(c.texture(name, mode));
  }
  out.push_back(label_texture("BONUS", "TIME BONUS", mode));
  // The race position's "/8" stands 37 units left of the HUD's right edge: a 32-texel tile.
  {
    Canvas c(32, 32, panel);
    draw_frame(c, 0, 0, 32, 32, 2, frame);
    glyphs.draw_text(c, "/8", 3, 4, 26, 24, {255, 230, 120, 255});
    out.push_back(c.texture("OUTOF8", mode));
  }
  return out;
}

// The newer game's map pictures: each track's ring drawn where the game's own calibration of that
// track places its world points on the picture.
void add_map_pictures(std::vector<RomTexture>& out, std::uint8_t mode) {
  for (std::size_t t = 0; t < neov::minimap_picture_names.size(); ++t) {
    Canvas c(256, 256, {20, 40, 30, 200});
    draw_frame(c, 0, 0, 256, 256, 3, {200, 200, 220, 255});
    const neov::MinimapCalibration& k = neov::minimap_calibration[t];
    const auto texel = [&](float x, float z) {
      return std::pair{k.u1 + (x - k.wx1) * (k.u1 - k.u2) / (k.wx1 - k.wx2),
                       k.v1 + (z - k.wz1) * (k.v1 - k.v2) / (k.wz1 - k.wz2)};
    };
    const TrackShape shape = track_shape(2, static_cast<int>(t));
    // Scene (x, z) is road (y, x).
    for (int i = 0; i < shape.segments; ++i) {
      const game::Vec3 a = shape.centre(i), b = shape.centre(i + 1);
      const auto [u0, v0] = texel(a.y, a.x);
      const auto [u1, v1] = texel(b.y, b.x);
      for (const float o : {-1.0f, 0.0f, 1.0f})
        for (const float p : {-1.0f, 0.0f, 1.0f})
          draw_line(c, u0 + o, v0 + p, u1 + o, v1 + p, {150, 150, 150, 255});
    }
    out.push_back(c.texture(std::string(neov::minimap_picture_names[t]), mode));
  }
}

// The newer game's select screens: the wheel's frame, digits, track and option icons, background
// tiles, lamps, buttons, the keypad plate and the wheel and pedal prompts' frames.
std::vector<RomTexture> front_end_pictures(std::uint8_t mode) {
  const GlyphSource& glyphs = GlyphSource::instance();
  const Rgba frame{200, 200, 220, 255};
  const Rgba gold{255, 230, 120, 255};
  const Rgba panel{10, 20, 40, 190};
  std::vector<RomTexture> out;
  const auto word = [&](std::string name, const std::string& text, int w, int h, Rgba fill, Rgba ink) {
    Canvas c(w, h, fill);
    draw_frame(c, 0, 0, w, h, std::max(1, h / 16), ink);
    glyphs.draw_text(c, text, 3, h / 8, w - 6, h - h / 4, ink);
    out.push_back(c.texture(std::move(name), mode));
  };
  // Words laid along the wheel's arc: 8 to 1 for the transmissions, 4 to 1 for the sign-in choices.
  word("AUTOWORDS", "AUTOMATIC", 256, 32, {0, 0, 0, 0}, gold);
  word("MANWORDS", "MANUAL", 256, 32, {0, 0, 0, 0}, gold);
  word("AUTOWORDS_G", "AUTOMATIC", 256, 32, {255, 200, 60, 90}, {255, 255, 255, 255});
  word("MANWORDS_G", "MANUAL", 256, 32, {255, 200, 60, 90}, {255, 255, 255, 255});
  word("JPLAY_ON", "PLAY", 256, 64, panel, gold);
  word("CONT_ON", "CONTINUE", 256, 64, panel, gold);
  word("TVEXO_ON", "TEAM VEXO", 256, 64, panel, gold);
  word("TEAM_VEXO_02", "TEAM VEXO", 128, 64, {40, 10, 60, 70}, {255, 120, 255, 255});
  // The wheel's segment frame: outer edge at the top, inner edge at the bottom.
  for (const bool glow : {false, true}) {
    Canvas c(64, 64, glow ? Rgba{90, 70, 10, 200} : Rgba{20, 30, 60, 170});
    c.fill(0, 0, 64, 4, glow ? Rgba{255, 230, 80, 255} : frame);
    c.fill(0, 60, 64, 4, glow ? Rgba{255, 230, 80, 255} : frame);
    c.fill(0, 0, 2, 64, frame);
    c.fill(62, 0, 2, 64, frame);
    out.push_back(c.texture(glow ? "FRAME_GLOW" : "FRAME", mode));
  }
  // Seconds digits: the same digit in both halves (tens use the left half, units the right).
  for (int d = 0; d <= 9; ++d)
    for (const bool lit : {false, true}) {
      if (lit && d > 5) continue;
      Canvas c(64, 64);
      for (const int half : {0, 32})
        glyphs.draw_text(c, std::to_string(d), half + 2, 2, 28, 60, lit ? Rgba{255, 60, 40, 255} : frame);
      out.push_back(c.texture("T_" + std::to_string(d) + (lit ? "_LIT" : ""), mode));
    }
  // Track icons and their glow.
  for (int t = 0; t <= 9; ++t)
    for (const bool glow : {false, true}) {
      Canvas c(64, 64, glow ? Rgba{255, 200, 60, 220} : panel);
      draw_frame(c, 0, 0, 64, 64, 3, glow ? Rgba{255, 255, 255, 255} : frame);
      glyphs.draw_text(c, std::to_string(t), 8, 8, 48, 48, glow ? Rgba{40, 20, 0, 255} : gold);
      out.push_back(c.texture("TS_" + std::to_string(t) + (glow ? "_GLOW" : ""), mode));
    }
  // The older game's selection prompts, two lines on a 112 x 28 panel: beside the countdown's
  // digits and above the pedal they stand between, without reaching either.
  for (const std::string lang : {"", "J"})
    for (const auto& [name, top, bottom] : {std::tuple{"TURNCHOOSE", "TURN WHEEL", "TO CHOOSE"},
                                            std::tuple{"PRESSSELECT", "PRESS PEDAL", "TO SELECT"}}) {
      Canvas c(128, 32);
      c.fill(0, 0, 112, 28, panel);
      draw_frame(c, 0, 0, 112, 28, 1, frame);
      glyphs.draw_text(c, top, 4, 2, 104, 12, gold);
      glyphs.draw_text(c, bottom, 4, 14, 104, 12, gold);
      out.push_back(c.texture(lang + name, mode));
    }
  word("TRANS_AUTO_TINY", "A", 32, 32, panel, gold);
  word("TRANS_MAN_TINY", "M", 32, 32, panel, gold);
  // Background tiles: a dark blue (or, for the arena set, purple) field with faint grid lines.
  for (int n = 1; n <= 12; ++n)
    for (const bool arena : {false, true}) {
      Canvas c(64, 64);
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
          const bool line = x % 16 == 0 || y % 16 == 0;
          const auto v = static_cast<std::uint8_t>(30 + (n * 5 + y) % 40 + (line ? 30 : 0));
          c.blend(x, y, arena ? Rgba{v, 10, static_cast<std::uint8_t>(v + 20), 255} : Rgba{8, 12, v, 255},
                  1.0f);
        }
      out.push_back(c.texture(fmt::format("{}_SEL_{:02d}", arena ? "ARENA" : "TRK", n), mode));
    }
  // Lamps: round blobs.
  for (const auto& [name, colour] :
       {std::pair{"LED_01", Rgba{255, 60, 40, 255}}, std::pair{"LED_02", Rgba{255, 160, 40, 255}}}) {
    Canvas c(32, 32);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const float r = std::hypot(static_cast<float>(x) - 15.5f, static_cast<float>(y) - 15.5f);
        c.blend(x, y, colour, std::clamp(15.5f - r, 0.0f, 1.0f));
      }
    out.push_back(c.texture(name, mode));
  }
  // The wheel's pointer (pointing out, to the top) and the linked cabinets' car markers.
  for (const bool lit : {false, true}) {
    Canvas c(32, 32);
    for (int y = 2; y < 30; ++y) {
      const int half = (y - 2) / 2;
      c.fill(16 - half, y, 2 * half + 1, 1, lit ? Rgba{255, 240, 120, 255} : Rgba{120, 120, 140, 255});
    }
    out.push_back(c.texture(lit ? "POINTER_LIT" : "POINTER", mode));
    Canvas m(16, 32);
    m.fill(lit ? 0 : 3, lit ? 0 : 3, lit ? 16 : 10, lit ? 32 : 26,
           lit ? Rgba{255, 255, 255, 140} : Rgba{255, 255, 255, 255});
    out.push_back(m.texture(lit ? "WCARICONGLOW" : "WCARICON", mode));
  }
  // The turning-wheel prompt: a wheel turned from left to right over ten frames; the older game's
  // wheel hint stands straight.
  const auto wheel = [&](float turn) {
    Canvas c(64, 64);
    for (int k = 0; k < 64; ++k) {
      const float a = static_cast<float>(k) * 6.2831853f / 64.0f;
      draw_line(c, 32.0f + 26.0f * std::cos(a), 32.0f + 26.0f * std::sin(a), 32.0f + 28.0f * std::cos(a),
                32.0f + 28.0f * std::sin(a), frame);
    }
    for (const float spoke : {-1.5708f, 0.5236f, 2.618f})
      draw_line(c, 32.0f, 32.0f, 32.0f + 26.0f * std::cos(spoke + turn),
                32.0f + 26.0f * std::sin(spoke + turn), gold);
    return c;
  };
  out.push_back(wheel(0.0f).texture("WHEEL", mode));
  for (int f = 0; f < 10; ++f) {
    out.push_back(
        wheel((static_cast<float>(f) - 4.5f) * 0.2f).texture(fmt::format("WHEEL_ANI{:04d}", f + 1), mode));
    // The pedal prompt: the pedal pressed a little further each frame.
    Canvas p(64, 64);
    const int depth = f * 2;
    p.fill(18, 6 + depth, 28, 40, {60, 60, 70, 255});
    draw_frame(p, 18, 6 + depth, 28, 40, 2, frame);
    for (int r = 0; r < 4; ++r) p.fill(22, 12 + depth + r * 9, 20, 3, gold);
    out.push_back(p.texture(fmt::format("PEDAL{:04d}", f + 1), mode));
  }
  // The keypad plate: twelve keys over the phone number's window.
  {
    Canvas c(128, 256, {30, 30, 40, 235});
    draw_frame(c, 0, 0, 128, 256, 3, frame);
    const char* keys = "123456789*0#";
    for (int k = 0; k < 12; ++k) {
      const int x = 10 + (k % 3) * 38, y = 12 + (k / 3) * 40;
      c.fill(x, y, 32, 32, {70, 70, 90, 255});
      glyphs.draw_text(c, std::string(1, keys[k]), x, y + 2, 32, 28, {255, 255, 255, 255});
    }
    c.fill(8, 200, 112, 44, {20, 60, 20, 255});
    out.push_back(c.texture("KEYPAD", mode));
  }
  // The cabinet's buttons, unlit and lit, each a lamp on a clear picture; the reverse button
  // square.
  const auto lamp = [&](std::string name, const std::string& text, Rgba fill, Rgba ink) {
    const PictureRect& r = cabinet_button_lamp;
    Canvas c(cabinet_button_picture_width, cabinet_button_picture_height);
    c.fill(r.x, r.y, r.width, r.height, fill);
    draw_frame(c, r.x, r.y, r.width, r.height, 1, ink);
    glyphs.draw_text(c, text, r.x + 2, r.y + 2, r.width - 4, r.height - 4, ink);
    out.push_back(c.texture(std::move(name), mode));
  };
  for (const auto& [name, text] :
       {std::pair{"VIEW_01", "VIEW 1"}, std::pair{"VIEW_02", "VIEW 2"}, std::pair{"VIEW_03", "VIEW 3"},
        std::pair{"MUSIC", "MUSIC"}, std::pair{"ABORT", "ABORT"}}) {
    lamp(name, text, {40, 40, 50, 230}, {160, 160, 170, 255});
    lamp(std::string(name) + "_LIT", text, {200, 40, 30, 240}, {255, 255, 200, 255});
  }
  word("REVERSE", "R", 32, 32, {40, 40, 50, 230}, {160, 160, 170, 255});
  word("REVERSE_DN", "R", 32, 32, {200, 40, 30, 240}, {255, 255, 200, 255});
  // Option icons: catch-up, computer cars and the wheel's force.
  for (const auto& [name, text] :
       {std::pair{"CATCHUP", "CATCH"}, std::pair{"NO_CATCHUP", "NO CATCH"}, std::pair{"DRONES", "DRONES"},
        std::pair{"NO_DRONES", "NO DRONES"}, std::pair{"FB_LIGHT", "FB LIGHT"},
        std::pair{"FB_NORMAL", "FB NORM"}, std::pair{"FB_HEAVY", "FB HEAVY"}})
    word(name, text, 64, 64, {20, 60, 90, 220}, {255, 255, 255, 255});
  return out;
}

std::vector<RomTexture> draw_hud_sprite_textures(std::uint8_t mode) {
  std::vector<RomTexture> out;
  for (RomTexture& t : race_hud_pictures(mode)) out.push_back(std::move(t));
  add_map_pictures(out, mode);
  for (std::string_view name : hud_sprite_names) {
    // The dimming backdrops are plain black.
    if (name == "BLACK" || name == "BLACK2") {
      out.push_back(Canvas(32, 32, {0, 0, 0, 255}).texture(std::string(name), mode));
      continue;
    }
    out.push_back(label_on_canvas(std::string(name), label_of(name), is_driver_title(name) ? 256 : 32, mode));
  }
  for (int n = 1; n <= 8; ++n) {
    out.push_back(label_texture("PLACE_0" + std::to_string(n), std::to_string(n), mode));
    out.push_back(label_texture("TRKNUMBER" + std::to_string(n), std::to_string(n), mode));
  }
  // The best-times screens' track names: a cell 256 x 16 per track, the name running on from
  // the left sheet into the right one.
  for (const auto& [name, shift] : {std::pair{"TRACKNAME4", 0}, std::pair{"TRACKNAME4A", -256}}) {
    Canvas c(256, 128);
    for (int t = 0; t < 8; ++t)
      GlyphSource::instance().draw_text(c, "TRACK " + std::to_string(t + 1), shift, t * 16, 512, 16,
                                        {255, 230, 120, 255});
    out.push_back(c.texture(name, mode));
  }
  // The track select's pictures: each track's number over the ring of its road.
  for (int n = 1; n <= 7; ++n) {
    Canvas c(256, 128, {20, 40, 30, 255});
    draw_frame(c, 0, 0, 256, 128, 3, {200, 200, 220, 255});
    for (int k = 0; k < 96; ++k) {
      const float a = static_cast<float>(k) * 6.2831853f / 96.0f,
                  b = static_cast<float>(k + 1) * 6.2831853f / 96.0f;
      draw_line(c, 128.0f + 90.0f * std::cos(a), 64.0f + 44.0f * std::sin(a), 128.0f + 90.0f * std::cos(b),
                64.0f + 44.0f * std::sin(b), {120, 120, 130, 255});
    }
    GlyphSource::instance().draw_text(c, "TRACK " + std::to_string(n), 60, 44, 136, 40, {255, 230, 120, 255});
    out.push_back(c.texture("TRKPIC0" + std::to_string(n), mode));
  }
  // The best-times rows' car icons: a small car from the side in the car's own colour.
  for (int n = 1; n <= 12; ++n) {
    Canvas c(32, 16);
    const Rgba body = car_dot_colours[static_cast<std::size_t>(n % 9)];
    c.fill(2, 6, 28, 6, body);
    c.fill(9, 2, 13, 5, body);
    c.fill(11, 3, 9, 3, {150, 200, 240, 255});
    for (const int x : {6, 22}) c.fill(x, 10, 5, 5, {20, 20, 20, 255});
    out.push_back(c.texture("HSICON" + std::to_string(n), mode));
  }
  for (int n = 1; n <= 16; ++n) {
    const std::string two = (n < 10 ? "0" : "") + std::to_string(n);
    out.push_back(label_texture("COLORBAR" + two, two, mode));
  }
  for (RomTexture& t : front_end_pictures(mode)) out.push_back(std::move(t));
  for (int n = 1; n <= 12; ++n) {
    const std::string two = (n < 10 ? "0" : "") + std::to_string(n);
    out.push_back(label_texture("CAR_" + two + "_ICON", "CAR " + std::to_string(n), mode));
  }
  return out;
}

} // namespace

std::vector<RomTexture> font_textures(std::uint8_t mode) {
  static DrawnOnce fonts;
  return fonts.get(mode, draw_font_textures);
}

std::vector<RomTexture> hud_sprite_textures(std::uint8_t mode) {
  static DrawnOnce sprites;
  return sprites.get(mode, draw_hud_sprite_textures);
}

} // namespace tvl::test::game_data
