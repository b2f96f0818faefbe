// Building a bitmap font's glyph tables from its description and texture size.
#include "render/bitmap_font.hpp"

namespace tvl {

float font_texture_scale(std::uint16_t width, std::uint16_t height) {
  if (width > 128 || height > 128) return 1.0f;
  float s = 1.0f;
  unsigned w = width, h = height;
  for (;;) {
    s *= 2.0f;
    if (w > 64 || h > 64) break;
    w *= 2;
    h *= 2;
  }
  return s;
}

BitmapFont::BitmapFont(const BitmapFontDesc& desc) : desc(desc) {}

BitmapFont::BitmapFont(AssetHandle handle, const DecodedTexture& t, const BitmapFontDesc& d) : desc(d) {
  if (d.edges_unknown) return;
  texture = TextureRef(handle, t);
  const float cw = d.cell_width, ch = d.cell_height;
  glyph_half_width = cw * 0.5f * 1.25f;
  glyph_half_height = ch * 0.5f * 1.25f;
  const float s = font_texture_scale(t.width, t.height);
  const float cell_u = s * cw, cell_v = s * ch;
  half_cell = {cell_u / 2.0f, cell_v / 2.0f};
  const float row_height = static_cast<float>(static_cast<int>(s * ch));
  const auto code = [&](std::size_t i) { return static_cast<unsigned char>(d.glyphs[i]); };

  if (!d.edges.empty()) {
    proportional = true;
    half_width_texels.fill(glyph_half_width);
    float v = cell_v / 2.0f + s * d.y_offset;
    float e = d.edges[0] * s;
    // A table one entry short of the glyph string would read past its end.
    const std::size_t n = std::min(d.glyphs.size(), d.edges.size() - 1);
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned char k = code(i);
      const float next = d.edges[i + 1] * s;
      float u;
      if (next > e) {
        u = (e + next) / 2.0f + 0.5f;
        half_width_texels[k] = (d.edges[i + 1] - d.edges[i]) / 2.0f;
        half_width_units[k] = (next - e) / 2.0f;
      } else {
        v += row_height;
        u = next / 2.0f + 0.5f;
        half_width_texels[k] = d.edges[i + 1] / 2.0f;
        half_width_units[k] = next / 2.0f;
      }
      centres[k] = {u, v};
      e = next;
    }
  } else {
    float u = cell_u / 2.0f + s * d.x_offset;
    float v = cell_v / 2.0f + s * d.y_offset;
    const std::size_t per_row = d.glyphs_per_row == 0 ? d.glyphs.size() : d.glyphs_per_row;
    for (std::size_t i = 0; i < d.glyphs.size(); ++i) {
      centres[code(i)] = {u, v};
      u += cell_u;
      if ((i + 1) % per_row == 0) {
        u -= static_cast<float>(per_row) * cell_u;
        v += row_height;
      }
    }
  }

  bool lower = false, upper = false;
  for (char c : d.glyphs) {
    lower = lower || (c >= 'a' && c <= 'z');
    upper = upper || (c >= 'A' && c <= 'Z');
  }
  if (lower != upper) {
    const char from = lower ? 'a' : 'A', to = lower ? 'A' : 'a';
    for (int i = 0; i < 26; ++i) centres[std::size_t(to + i)] = centres[std::size_t(from + i)];
  }
}

} // namespace tvl
