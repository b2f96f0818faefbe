// Pictures drawn in code: the canvas's text and lines.
#include "support/game_data/canvas.hpp"

#include <imgui.h>

#include <span>

#include "ui/embedded_fonts.hpp"

namespace tvl::test::game_data {

// Rasterizes the embedded interface font once into an alpha atlas and scales its glyphs down into
// boxes on a canvas, beside plain lines and frames. Callers share the one source that instance()
// builds on first use and only read it afterwards. draw_text fits a string to its box, then hands
// each character to draw_glyph, or to draw_icon for codes below 0x20. Every texel ends in the
// canvas's blend, which drops those outside the picture, so shapes may overhang its edges.
GlyphSource::GlyphSource() : atlas_(std::make_unique<ImFontAtlas>()) {
  ImFontConfig config;
  // The font bytes are embedded in the program, so the atlas must not free them.
  config.FontDataOwnedByAtlas = false;
  config.OversampleH = 1;
  config.OversampleV = 1;
  const std::span<const unsigned char> data = embedded_font(EmbeddedFont::SansSemiBold);
  font_ = atlas_->AddFontFromMemoryTTF(const_cast<unsigned char*>(data.data()), static_cast<int>(data.size()),
                                       64.0f, &config, atlas_->GetGlyphRangesDefault());
  // Builds the atlas, so the font has to be added before. The pixels stay the atlas's own and live
  // as long as atlas_ does.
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

// Defaulted here because the header only forward-declares ImFontAtlas, and unique_ptr needs the
// whole type to delete it.
GlyphSource::~GlyphSource() = default;

const GlyphSource& GlyphSource::instance() {
  static const GlyphSource source;
  return source;
}

void GlyphSource::draw_text(Canvas& canvas, std::string_view text, int x, int y, int w, int h,
                            Rgba colour) const {
  if (text.empty() || w <= 0 || h <= 0) return;
  const float margin = h >= 12 ? 1.0f : 0.0f;
  // Maps the shared band onto the box less its margins: at h = 28 the band fills 26 rows, at h =
  // 11 all 11.
  const float ky = (static_cast<float>(h) - 2.0f * margin) / (bottom_ - top_);
  float advance = 0.0f;
  for (const char c : text) advance += glyph(c)->AdvanceX;
  // Wide text is narrowed only across: an advance of 300 in a box 64 wide with margin 1 gives at
  // most 62 / 300, while ky stays.
  const float kx = std::min(ky, (static_cast<float>(w) - 2.0f * margin) / advance);
  float pen = static_cast<float>(x) + (static_cast<float>(w) - advance * kx) / 2.0f;
  for (const char c : text) {
    // Unsigned, or bytes from 0x80 up could turn negative and pass for icon codes.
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

const ImFontGlyph* GlyphSource::glyph(char c) const {
  const auto code = static_cast<unsigned char>(c);
  // Icon codes take the room of a capital.
  return font_->FindGlyph(static_cast<ImWchar>(code < 0x20 ? 'M' : code));
}

// Each target texel averages 2 x 2 samples of the large glyph.
void GlyphSource::draw_glyph(Canvas& canvas, const ImFontGlyph& g, float pen, float top, float kx, float ky,
                             Rgba colour) const {
  // Rounded outward, so that texels the glyph covers only in part are visited too.
  const int x0 = static_cast<int>(std::floor(pen + g.X0 * kx)),
            x1 = static_cast<int>(std::ceil(pen + g.X1 * kx));
  const int y0 = static_cast<int>(std::floor(top + (g.Y0 - top_) * ky));
  const int y1 = static_cast<int>(std::ceil(top + (g.Y1 - top_) * ky));
  for (int py = y0; py < y1; ++py)
    for (int px = x0; px < x1; ++px) {
      float sum = 0.0f;
      for (int sy = 0; sy < 3; ++sy)
        for (int sx = 0; sx < 3; ++sx) {
          // Works backwards from a point in the target texel to glyph units, undoing the pen
          // offset and the scale.
          const float fx = (static_cast<float>(px) + (static_cast<float>(sx) + 0.5f) / 3.0f - pen) / kx;
          const float fy =
              (static_cast<float>(py) + (static_cast<float>(sy) + 0.5f) / 3.0f - top) / ky + top_;
          // Also rejects every sample of an empty glyph such as a space, before the divisions by
          // its zero size below.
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
void GlyphSource::draw_icon(Canvas& canvas, unsigned char code, int x, int y, int w, int h, Rgba colour) {
  for (int py = 0; py < h; ++py)
    for (int px = 0; px < w; ++px) {
      // Texel centres run from -0.5 to 0.5 whatever the box's size: with w = 10 the first lies at
      // -0.45.
      const float u = (static_cast<float>(px) + 0.5f) / static_cast<float>(w) - 0.5f;
      const float v = (static_cast<float>(py) + 0.5f) / static_cast<float>(h) - 0.5f;
      bool inside = false;
      // Four shapes serve in turn, so codes 1 and 5 both give the right arrow.
      switch (code % 4) {
        case 0: inside = std::fabs(u) + std::fabs(v) < 0.4f; break;                   // diamond
        case 1: inside = u > -0.3f && std::fabs(v) < 0.4f * (0.3f - u) / 0.6f; break; // arrow right
        case 2: inside = u < 0.3f && std::fabs(v) < 0.4f * (u + 0.3f) / 0.6f; break;  // arrow left
        default: inside = u * u + v * v < 0.15f; break;                               // dot
      }
      if (inside) canvas.blend(x + px, y + py, colour, 1.0f);
    }
}

void draw_line(Canvas& c, float x0, float y0, float x1, float y1, Rgba colour) {
  // Steps are at most half a texel apart along the longer axis, so no gaps appear: 10 across and 4
  // down gives 21 steps. The added one keeps the division below valid for a line of no length.
  const int steps = static_cast<int>(std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)) * 2.0f)) + 1;
  for (int i = 0; i <= steps; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(steps);
    c.blend(static_cast<int>(std::lround(x0 + t * (x1 - x0))),
            static_cast<int>(std::lround(y0 + t * (y1 - y0))), colour, 1.0f);
  }
}

// The border lies inside the box. The strips overlap at the corners, so a translucent colour comes
// out denser there.
void draw_frame(Canvas& c, int x, int y, int w, int h, int border, Rgba colour) {
  c.fill(x, y, w, border, colour);
  c.fill(x, y + h - border, w, border, colour);
  c.fill(x, y, border, h, colour);
  c.fill(x + w - border, y, border, h, colour);
}

} // namespace tvl::test::game_data
