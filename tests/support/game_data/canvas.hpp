// Pictures drawn in code for the generated data set: a canvas of RGBA texels, lines, frames and
// text rasterized from the interface font the program embeds.
#pragma once

#include <cmath>
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/game_data/model_data.hpp"

struct ImFont;
struct ImFontAtlas;
struct ImFontGlyph;

namespace tvl::test::game_data {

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
  GlyphSource();
  ~GlyphSource();
  static const GlyphSource& instance();
  // Writes the text into the box, centred, as large as the box's height allows and squeezed
  // across when it is too wide.
  void draw_text(Canvas& canvas, std::string_view text, int x, int y, int w, int h, Rgba colour) const;

private:
  const ImFontGlyph* glyph(char c) const;
  void draw_glyph(Canvas& canvas, const ImFontGlyph& g, float pen, float top, float kx, float ky,
                  Rgba colour) const;
  static void draw_icon(Canvas& canvas, unsigned char code, int x, int y, int w, int h, Rgba colour);

  std::unique_ptr<ImFontAtlas> atlas_;
  ImFont* font_ = nullptr;
  unsigned char* pixels_ = nullptr;
  int width_ = 0, height_ = 0;
  float top_ = 0.0f, bottom_ = 0.0f;
};

void draw_line(Canvas& c, float x0, float y0, float x1, float y1, Rgba colour);
void draw_frame(Canvas& c, int x, int y, int w, int h, int border, Rgba colour);

} // namespace tvl::test::game_data
