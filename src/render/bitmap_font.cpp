// Building a bitmap font's glyph tables from its description and texture size.
#include "render/bitmap_font.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace tvl {

namespace {

// A texel counts as ink when it is both visible and lit: alpha-only fonts are white with their
// shape in alpha, intensity fonts opaque with their shape in the colour.
bool is_ink(const std::uint8_t* texel) {
  const std::uint8_t lit = std::max({texel[0], texel[1], texel[2]});
  return std::min(texel[3], lit) > 32;
}

struct InkRun {
  int row;
  int begin, end; // columns [begin, end)
};

} // namespace

std::vector<float> measure_font_edges(const DecodedTexture& t, const BitmapFontDesc& d) {
  const int w = t.width, h = t.height, ch = d.cell_height;
  if (w == 0 || h == 0 || ch == 0 || t.texels.size() < std::size_t(w) * std::size_t(h) * 4) return {};
  // Glyphs without ink (the space) take no run: they follow the last inked glyph of their row.
  std::size_t inked = 0;
  for (char c : d.glyphs) inked += c != ' ' ? 1 : 0;

  std::vector<InkRun> runs;
  std::vector<bool> column(static_cast<std::size_t>(w));
  for (int row = 0, y0 = static_cast<int>(d.y_offset); y0 < h; ++row, y0 += ch) {
    std::fill(column.begin(), column.end(), false);
    for (int y = y0; y < std::min(h, y0 + ch); ++y)
      for (int x = 0; x < w; ++x)
        if (is_ink(&t.texels[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4]))
          column[std::size_t(x)] = true;
    for (int x = 0; x < w;) {
      if (!column[std::size_t(x)]) {
        ++x;
        continue;
      }
      const int begin = x;
      while (x < w && column[std::size_t(x)]) ++x;
      runs.push_back({row, begin, x});
    }
  }
  // A glyph drawn in separate strokes (a double quote) shows as several runs: join the narrowest
  // gaps within a row until there is one run per inked glyph.
  while (runs.size() > inked) {
    std::size_t best = runs.size();
    for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
      if (runs[i].row != runs[i + 1].row) continue;
      if (best == runs.size() || runs[i + 1].begin - runs[i].end < runs[best + 1].begin - runs[best].end)
        best = i;
    }
    if (best == runs.size()) break;
    runs[best].end = runs[best + 1].end;
    runs.erase(runs.begin() + std::ptrdiff_t(best) + 1);
  }
  if (runs.size() != inked || runs.empty()) return {};

  // Each glyph reaches to the middle of the gap before the next one in its row; the last of a
  // row to one texel past its ink. The first edge is the row's left side.
  std::vector<float> edges{0.0f};
  std::size_t r = 0;
  float last_end = 0.0f;
  for (char c : d.glyphs) {
    float right;
    if (c == ' ') {
      right = last_end + static_cast<float>(d.cell_width) * 0.5f;
    } else {
      const InkRun& run = runs[r];
      const bool row_ends = r + 1 == runs.size() || runs[r + 1].row != run.row;
      right = row_ends ? static_cast<float>(std::min(run.end + 1, w))
                       : static_cast<float>((run.end + runs[r + 1].begin) / 2);
      // A row's first glyph must end at or before the previous edge to start a new row.
      if (!edges.empty() && r > 0 && runs[r - 1].row != run.row && right > edges.back()) return {};
      ++r;
    }
    last_end = right;
    edges.push_back(right);
  }
  return edges;
}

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
  std::vector<float> measured;
  std::span<const float> edges = d.edges;
  if (d.edges_unknown) {
    // No table for this font's arcade texture: its glyphs are measured on the texture itself.
    measured = measure_font_edges(t, d);
    if (measured.empty()) {
      spdlog::warn("Bitmap font {}: the glyphs of its texture could not be told apart; its text is not drawn",
                   d.texture_name);
      return;
    }
    edges = measured;
    desc.edges = {};
  }
  texture = TextureRef(handle, t);
  const float cw = d.cell_width, ch = d.cell_height;
  glyph_half_width = cw * 0.5f * 1.25f;
  glyph_half_height = ch * 0.5f * 1.25f;
  const float s = font_texture_scale(t.width, t.height);
  const float cell_u = s * cw, cell_v = s * ch;
  half_cell = {cell_u / 2.0f, cell_v / 2.0f};
  const float row_height = static_cast<float>(static_cast<int>(s * ch));
  const auto code = [&](std::size_t i) { return static_cast<unsigned char>(d.glyphs[i]); };

  if (!edges.empty()) {
    proportional = true;
    half_width_texels.fill(glyph_half_width);
    float v = cell_v / 2.0f + s * d.y_offset;
    float e = edges[0] * s;
    // A table one entry short of the glyph string would read past its end.
    const std::size_t n = std::min(d.glyphs.size(), edges.size() - 1);
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned char k = code(i);
      const float next = edges[i + 1] * s;
      float u;
      if (next > e) {
        u = (e + next) / 2.0f + 0.5f;
        half_width_texels[k] = (edges[i + 1] - edges[i]) / 2.0f;
        half_width_units[k] = (next - e) / 2.0f;
      } else {
        v += row_height;
        u = next / 2.0f + 0.5f;
        half_width_texels[k] = edges[i + 1] / 2.0f;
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
