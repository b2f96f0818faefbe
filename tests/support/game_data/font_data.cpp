// Font textures laid out by the games' own font tables, with glyphs rasterized from the
// program's embedded interface font, and labelled HUD sprites.
#include "support/game_data/font_data.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>

#include "app/embedded_fonts.hpp"
#include "game/digit_font.hpp"
#include "game/sprite_font.hpp"
#include "render/bitmap_font.hpp"
#include "support/game_data/model_data.hpp"

namespace tvl::test::game_data {

namespace {

struct Canvas {
  int width = 0, height = 0;
  std::vector<Rgba> pixels;

  Canvas(int w, int h, Rgba fill = {0, 0, 0, 0})
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}
  void blend(int x, int y, Rgba c, float coverage) {
    if (x < 0 || y < 0 || x >= width || y >= height || coverage <= 0.0f) return;
    Rgba& p =
        pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    const float a = std::min(1.0f, coverage) * static_cast<float>(c.a) / 255.0f;
    const auto mix = [&](std::uint8_t under, std::uint8_t over) {
      return static_cast<std::uint8_t>(
          std::lround(static_cast<float>(under) * (1.0f - a) + static_cast<float>(over) * a));
    };
    p = {mix(p.r, c.r), mix(p.g, c.g), mix(p.b, c.b),
         static_cast<std::uint8_t>(std::lround(
             std::min(255.0f, static_cast<float>(p.a) + a * (255.0f - static_cast<float>(p.a)))))};
  }
  void fill(int x0, int y0, int w, int h, Rgba c) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) blend(x, y, c, 1.0f);
  }
  RomTexture texture(std::string name, std::uint8_t mode) const {
    return picture_texture(std::move(name), static_cast<std::uint16_t>(width),
                           static_cast<std::uint16_t>(height), mode, pixels);
  }
};

// The embedded interface font rasterized once at a large size; glyphs are scaled down into cells.
class GlyphSource {
public:
  GlyphSource() : atlas_(std::make_unique<ImFontAtlas>()) {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    config.OversampleH = 1;
    config.OversampleV = 1;
    const std::span<const unsigned char> data = embedded_font(EmbeddedFont::SansSemiBold);
    font_ =
        atlas_->AddFontFromMemoryTTF(const_cast<unsigned char*>(data.data()), static_cast<int>(data.size()),
                                     64.0f, &config, atlas_->GetGlyphRangesDefault());
    atlas_->GetTexDataAsAlpha8(&pixels_, &width_, &height_);
    // The band that capitals, digits and descenders share: what a cell's height holds.
    top_ = 1e9f;
    bottom_ = -1e9f;
    for (const char c : std::string_view("AHMg0jy")) {
      const ImFontGlyph* g = font_->FindGlyph(static_cast<ImWchar>(c));
      top_ = std::min(top_, g->Y0);
      bottom_ = std::max(bottom_, g->Y1);
    }
  }

  static const GlyphSource& instance() {
    static const GlyphSource source;
    return source;
  }

  // Writes the text into the box, centred, as large as the box's height allows and squeezed
  // across when it is too wide.
  void draw_text(Canvas& canvas, std::string_view text, int x, int y, int w, int h, Rgba colour) const {
    if (text.empty() || w <= 0 || h <= 0) return;
    const float margin = h >= 12 ? 1.0f : 0.0f;
    const float ky = (static_cast<float>(h) - 2.0f * margin) / (bottom_ - top_);
    float advance = 0.0f;
    for (const char c : text) advance += glyph(c)->AdvanceX;
    const float kx = std::min(ky, (static_cast<float>(w) - 2.0f * margin) / advance);
    float pen = static_cast<float>(x) + (static_cast<float>(w) - advance * kx) / 2.0f;
    for (const char c : text) {
      const auto code = static_cast<unsigned char>(c);
      const ImFontGlyph* g = glyph(c);
      if (code < 0x20) {
        draw_icon(canvas, code, static_cast<int>(pen), y, static_cast<int>(g->AdvanceX * kx), h, colour);
      } else {
        draw_glyph(canvas, *g, pen, static_cast<float>(y) + margin, kx, ky, colour);
      }
      pen += g->AdvanceX * kx;
    }
  }

private:
  const ImFontGlyph* glyph(char c) const {
    const auto code = static_cast<unsigned char>(c);
    // Icon codes take the room of a capital.
    return font_->FindGlyph(static_cast<ImWchar>(code < 0x20 ? 'M' : code));
  }

  // Each target texel averages 2 x 2 samples of the large glyph.
  void draw_glyph(Canvas& canvas, const ImFontGlyph& g, float pen, float top, float kx, float ky,
                  Rgba colour) const {
    const int x0 = static_cast<int>(std::floor(pen + g.X0 * kx)),
              x1 = static_cast<int>(std::ceil(pen + g.X1 * kx));
    const int y0 = static_cast<int>(std::floor(top + (g.Y0 - top_) * ky));
    const int y1 = static_cast<int>(std::ceil(top + (g.Y1 - top_) * ky));
    for (int py = y0; py < y1; ++py)
      for (int px = x0; px < x1; ++px) {
        float sum = 0.0f;
        for (int sy = 0; sy < 3; ++sy)
          for (int sx = 0; sx < 3; ++sx) {
            const float fx = (static_cast<float>(px) + (static_cast<float>(sx) + 0.5f) / 3.0f - pen) / kx;
            const float fy =
                (static_cast<float>(py) + (static_cast<float>(sy) + 0.5f) / 3.0f - top) / ky + top_;
            if (fx < g.X0 || fx >= g.X1 || fy < g.Y0 || fy >= g.Y1) continue;
            const float u = g.U0 + (fx - g.X0) / (g.X1 - g.X0) * (g.U1 - g.U0);
            const float v = g.V0 + (fy - g.Y0) / (g.Y1 - g.Y0) * (g.V1 - g.V0);
            const int ax = std::clamp(static_cast<int>(u * static_cast<float>(width_)), 0, width_ - 1);
            const int ay = std::clamp(static_cast<int>(v * static_cast<float>(height_)), 0, height_ - 1);
            sum += static_cast<float>(pixels_[ay * width_ + ax]) / 255.0f;
          }
        canvas.blend(px, py, colour, sum / 4.0f);
      }
  }

  // The fonts' icon codes (below 0x20): a filled shape per code, so each is told apart.
  static void draw_icon(Canvas& canvas, unsigned char code, int x, int y, int w, int h, Rgba colour) {
    for (int py = 0; py < h; ++py)
      for (int px = 0; px < w; ++px) {
        const float u = (static_cast<float>(px) + 0.5f) / static_cast<float>(w) - 0.5f;
        const float v = (static_cast<float>(py) + 0.5f) / static_cast<float>(h) - 0.5f;
        bool inside = false;
        switch (code % 4) {
          case 0: inside = std::fabs(u) + std::fabs(v) < 0.4f; break;                   // diamond
          case 1: inside = u > -0.3f && std::fabs(v) < 0.4f * (0.3f - u) / 0.6f; break; // arrow right
          case 2: inside = u < 0.3f && std::fabs(v) < 0.4f * (u + 0.3f) / 0.6f; break;  // arrow left
          default: inside = u * u + v * v < 0.15f; break;                               // dot
        }
        if (inside) canvas.blend(x + px, y + py, colour, 1.0f);
      }
  }

  std::unique_ptr<ImFontAtlas> atlas_;
  ImFont* font_ = nullptr;
  unsigned char* pixels_ = nullptr;
  int width_ = 0, height_ = 0;
  float top_ = 0.0f, bottom_ = 0.0f;
};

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

constexpr Rgba white{255, 255, 255, 255};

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
  const auto [tw, th] = texture_size(w, h);
  Canvas canvas(tw, th);
  for (const Cell& c : cells)
    if (c.c != ' ') GlyphSource::instance().draw_text(canvas, std::string(1, c.c), c.x, c.y, c.w, ch, white);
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
    "AUTOSHIFT",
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
    "DRONES",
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
    "HUDARROW",
    "JAUTOTRANS",
    "JJOINNOW",
    "JMANUAL",
    "JOIN",
    "JOINNOW",
    "JOIN_GLOW",
    "JPRESSSELECT",
    "JTURNCHOOSE",
    "JWAITJOIN",
    "KEYPAD_SM",
    "KPH",
    "LINKLIGHT",
    "LOGOE",
    "LOGOO",
    "LOGOV",
    "LOGOX",
    "MANUAL",
    "MAPFRAME1",
    "MAPFRAME2",
    "MAPFRAME3",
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
    "PRESSSELECT",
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
    "TMAPDOT",
    "TRAFFIC",
    "TURNCHOOSE",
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
  // The Japanese variants of a sprite carry a J before its name.
  if (name.starts_with("J") && std::find(std::begin(hud_sprite_names), std::end(hud_sprite_names),
                                         name.substr(1)) != std::end(hud_sprite_names))
    return std::string(name.substr(1));
  return std::string(name);
}

} // namespace

RomTexture label_texture(std::string name, const std::string& text, std::uint8_t mode) {
  const int h = 32;
  const auto [w, unused] = texture_size(std::clamp(static_cast<int>(text.size()) * 18 + 8, 32, 256), h);
  Canvas canvas(w, h, {10, 20, 40, 190});
  canvas.fill(0, 0, w, 2, white);
  canvas.fill(0, h - 2, w, 2, white);
  canvas.fill(0, 0, 2, h, white);
  canvas.fill(w - 2, 0, 2, h, white);
  GlyphSource::instance().draw_text(canvas, text, 3, 3, w - 6, h - 6, {255, 230, 120, 255});
  return canvas.texture(std::move(name), mode);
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

std::vector<RomTexture> draw_font_textures(std::uint8_t mode) {
  std::vector<RomTexture> out;
  std::set<std::string, std::less<>> names;
  for (const BitmapFontDesc& d : bitmap_font_table) {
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

std::vector<RomTexture> draw_hud_sprite_textures(std::uint8_t mode) {
  std::vector<RomTexture> out;
  for (std::string_view name : hud_sprite_names)
    out.push_back(label_texture(std::string(name), label_of(name), mode));
  for (int n = 1; n <= 8; ++n) {
    out.push_back(label_texture("PLACE_0" + std::to_string(n), std::to_string(n), mode));
    out.push_back(label_texture("TRKNUMBER" + std::to_string(n), std::to_string(n), mode));
    out.push_back(label_texture("TRACK" + std::to_string(n), "TRACK " + std::to_string(n), mode));
  }
  for (int n = 1; n <= 12; ++n)
    out.push_back(label_texture("HSICON" + std::to_string(n), std::to_string(n), mode));
  for (int n = 1; n <= 16; ++n) {
    const std::string two = (n < 10 ? "0" : "") + std::to_string(n);
    out.push_back(label_texture("COLORBAR" + two, two, mode));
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
