// The icon and input-prompt glyphs of the interface's private-use code points, drawn into the
// font atlas at start-up from a few shapes and short labels.
#include "ui/ui_glyphs.hpp"
#include "ui/ui_shapes.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tvl::ui {

namespace {

// Distance from p to the segment ab.
float segment(float px, float py, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
  const float ex = px - (ax + t * dx), ey = py - (ay + t * dy);
  return std::sqrt(ex * ex + ey * ey);
}

// Signed distance to a rounded box centred at (0, 0) with half sizes hx, hy and radius r.
float rounded_box(float x, float y, float hx, float hy, float r) {
  const float qx = std::abs(x) - hx + r, qy = std::abs(y) - hy + r;
  const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

// Signed distance to a triangle pointing up (apex at the top of the cell, whose rows grow
// downwards), centred, of half width w; negative inside.
float triangle_up(float x, float y, float w) {
  const float k = 1.7320508f;
  x = std::abs(x) - w;
  y = w / k - y;
  if (x + k * y > 0.0f) {
    const float nx = (x - k * y) / 2.0f, ny = (-k * x - y) / 2.0f;
    x = nx, y = ny;
  }
  x -= std::clamp(x, -2.0f * w, 0.0f);
  return std::sqrt(x * x + y * y) * (y > 0.0f ? -1.0f : 1.0f);
}

// Coverage of the shape (0..1) at cell coordinates x, y (0 at the centre), cell half size h.
float shape_cover(GlyphShape shape, float x, float y, float h) {
  const float stroke = std::max(1.5f, h * 0.09f);
  const float r = h * 0.86f;
  switch (shape) {
    case GlyphShape::circle: return cover(std::abs(std::sqrt(x * x + y * y) - r) - stroke * 0.5f);
    case GlyphShape::pill:
      return cover(std::abs(rounded_box(x, y, h * 0.92f, h * 0.6f, h * 0.35f)) - stroke * 0.5f);
    case GlyphShape::stick: {
      const float d = std::sqrt(x * x + y * y);
      return std::max(cover(std::abs(d - r) - stroke * 0.5f), cover(std::abs(d - r * 0.72f) - stroke * 0.3f));
    }
    case GlyphShape::trigger: {
      const float top = rounded_box(x, y + h * 0.1f, h * 0.7f, h * 0.78f, h * 0.5f);
      return cover(std::abs(top) - stroke * 0.5f);
    }
    case GlyphShape::arrow_up: return cover(triangle_up(x, y, h * 0.7f));
    case GlyphShape::arrow_down: return cover(triangle_up(x, -y, h * 0.7f));
    case GlyphShape::arrow_left: return cover(triangle_up(y, x, h * 0.7f));
    case GlyphShape::arrow_right: return cover(triangle_up(y, -x, h * 0.7f));
    case GlyphShape::cross: {
      const float a = h * 0.55f;
      return cover(std::min(segment(x, y, -a, -a, a, a), segment(x, y, -a, a, a, -a)) - stroke * 0.6f);
    }
    case GlyphShape::ring: return cover(std::abs(std::sqrt(x * x + y * y) - h * 0.55f) - stroke * 0.6f);
    case GlyphShape::square:
      return cover(std::abs(rounded_box(x, y, h * 0.55f, h * 0.55f, 0.0f)) - stroke * 0.6f);
    case GlyphShape::triangle:
      return cover(std::abs(triangle_up(x, y - h * 0.1f, h * 0.62f)) - stroke * 0.6f);
    case GlyphShape::check:
      return cover(std::min(segment(x, y, -h * 0.6f, 0.0f, -h * 0.15f, h * 0.45f),
                            segment(x, y, -h * 0.15f, h * 0.45f, h * 0.65f, -h * 0.5f)) -
                   stroke * 0.7f);
    case GlyphShape::x_mark: {
      const float a = h * 0.55f;
      return cover(std::min(segment(x, y, -a, -a, a, a), segment(x, y, -a, a, a, -a)) - stroke * 0.7f);
    }
    case GlyphShape::question:
    case GlyphShape::exclamation: return 0.0f; // the label alone: a ring would cross it at icon size
    case GlyphShape::warning: {
      // The mark is drawn, not copied from a font: a letter's "!" is taller than the triangle holds.
      const float outline = std::abs(triangle_up(x, y - h * 0.2f, h * 0.92f)) - stroke * 0.5f;
      const float bar = segment(x, y, 0.0f, -h * 0.32f, 0.0f, h * 0.12f) - stroke * 0.5f;
      const float dot = std::sqrt(x * x + (y - h * 0.44f) * (y - h * 0.44f)) - stroke * 0.6f;
      return cover(std::min({outline, bar, dot}));
    }
    case GlyphShape::digit: return 0.0f;
  }
  return 0.0f;
}

void blend_alpha(unsigned char* px, float coverage) {
  const auto a = static_cast<unsigned char>(std::lround(std::clamp(coverage, 0.0f, 1.0f) * 255.0f));
  px[0] = px[1] = px[2] = 255;
  px[3] = std::max(px[3], a);
}

// Copies the label's glyphs (their alpha) from the atlas into the cell, centred, or into the
// top-left corner for a digit. The atlas holds each glyph oversampled (three texels a pixel across by
// ImGui's default), so a glyph is box-filtered down to the size it is drawn at on screen.
void draw_label(unsigned char* pixels, int tex_w, int tex_h, const ImFontAtlasCustomRect& rect, ImFont* font,
                const char* label, bool corner) {
  if (font == nullptr || label == nullptr || label[0] == '\0') return;
  float width = 0.0f;
  for (const char* c = label; *c != '\0'; ++c)
    if (const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(*c))) width += g->AdvanceX;
  float x = corner ? 0.0f : std::floor((rect.Width - width) * 0.5f);
  const float y = corner ? 0.0f : std::floor((rect.Height - font->FontSize) * 0.5f);
  for (const char* c = label; *c != '\0'; ++c) {
    const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(*c));
    if (g == nullptr) continue;
    const float su0 = g->U0 * static_cast<float>(tex_w), sv0 = g->V0 * static_cast<float>(tex_h);
    const float sw = (g->U1 - g->U0) * static_cast<float>(tex_w);
    const float sh = (g->V1 - g->V0) * static_cast<float>(tex_h);
    const int dw = static_cast<int>(std::lround(g->X1 - g->X0));
    const int dh = static_cast<int>(std::lround(g->Y1 - g->Y0));
    const int dx0 = static_cast<int>(std::lround(x + g->X0)), dy0 = static_cast<int>(std::lround(y + g->Y0));
    for (int j = 0; j < dh; ++j) {
      for (int i = 0; i < dw; ++i) {
        const int dx = dx0 + i, dy = dy0 + j;
        if (dx < 0 || dy < 0 || dx >= rect.Width || dy >= rect.Height) continue;
        // The source texels this pixel covers, each weighted by how much of it lies inside.
        const float fx0 = su0 + sw * static_cast<float>(i) / static_cast<float>(dw);
        const float fx1 = su0 + sw * static_cast<float>(i + 1) / static_cast<float>(dw);
        const float fy0 = sv0 + sh * static_cast<float>(j) / static_cast<float>(dh);
        const float fy1 = sv0 + sh * static_cast<float>(j + 1) / static_cast<float>(dh);
        float sum = 0.0f, area = 0.0f;
        for (int sy = static_cast<int>(std::floor(fy0)); static_cast<float>(sy) < fy1; ++sy) {
          const float wy = std::min(fy1, sy + 1.0f) - std::max(fy0, static_cast<float>(sy));
          for (int sx = static_cast<int>(std::floor(fx0)); static_cast<float>(sx) < fx1; ++sx) {
            const float wx = std::min(fx1, sx + 1.0f) - std::max(fx0, static_cast<float>(sx));
            if (wx <= 0.0f || wy <= 0.0f || sx < 0 || sy < 0 || sx >= tex_w || sy >= tex_h) continue;
            sum += wx * wy * pixels[(static_cast<std::size_t>(sy) * tex_w + sx) * 4 + 3];
            area += wx * wy;
          }
        }
        if (area <= 0.0f) continue;
        unsigned char* dst = pixels + (static_cast<std::size_t>(rect.Y + dy) * tex_w + (rect.X + dx)) * 4;
        blend_alpha(dst, sum / area / 255.0f);
      }
    }
    x += g->AdvanceX;
  }
}

} // namespace

void add_glyph_rects(ImFontAtlas* atlas, ImFont* font, std::span<const GlyphPicture> pictures) {
  if (font == nullptr) return;
  // The font's size is known from its configuration until the atlas is built.
  float pixels = font->FontSize;
  for (const ImFontConfig& config : atlas->ConfigData)
    if (config.DstFont == font) pixels = config.SizePixels;
  const int size = static_cast<int>(std::ceil(pixels));
  if (size <= 0) return;
  for (const GlyphPicture& p : pictures)
    atlas->AddCustomRectFontGlyph(font, static_cast<ImWchar>(p.code_point), size, size,
                                  static_cast<float>(size));
}

void draw_glyphs(ImFontAtlas* atlas, ImFont* font, ImFont* label_font,
                 std::span<const GlyphPicture> pictures) {
  unsigned char* pixels = nullptr;
  int tex_w = 0, tex_h = 0;
  atlas->GetTexDataAsRGBA32(&pixels, &tex_w, &tex_h);
  if (pixels == nullptr) return;
  for (const ImFontAtlasCustomRect& rect : atlas->CustomRects) {
    if (rect.Font != font || !rect.IsPacked()) continue;
    auto it = std::find_if(pictures.begin(), pictures.end(), [&](const GlyphPicture& p) {
      return static_cast<ImWchar>(p.code_point) == rect.GlyphID;
    });
    if (it == pictures.end()) continue;
    const float h = rect.Width * 0.5f;
    for (int y = 0; y < rect.Height; ++y) {
      for (int x = 0; x < rect.Width; ++x) {
        unsigned char* px = pixels + (static_cast<std::size_t>(rect.Y + y) * tex_w + (rect.X + x)) * 4;
        std::memset(px, 0, 4);
        px[0] = px[1] = px[2] = 255;
        const float c = shape_cover(it->shape, x + 0.5f - h, y + 0.5f - h, h);
        if (c > 0.0f) blend_alpha(px, c);
      }
    }
    draw_label(pixels, tex_w, tex_h, rect, label_font, it->label, it->shape == GlyphShape::digit);
  }
}

} // namespace tvl::ui
