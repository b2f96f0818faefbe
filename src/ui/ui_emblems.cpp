// The interface's emblems, drawn from a few shapes so no picture files need shipping.
#include "ui/ui_emblems.hpp"
#include "ui/ui_shapes.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::ui {

namespace {

struct Rgba {
  float r, g, b, a;
};

Rgba over(Rgba dst, Rgba src, float coverage) {
  const float a = src.a * coverage;
  return {src.r * a + dst.r * (1 - a), src.g * a + dst.g * (1 - a), src.b * a + dst.b * (1 - a),
          a + dst.a * (1 - a)};
}

// Older game: a gold ring around a purple disc with a mountain crest and a road.
Rgba past_emblem(float x, float y) {
  const float cx = x - 128.0f, cy = y - 128.0f;
  const float r = std::sqrt(cx * cx + cy * cy);
  Rgba c{0, 0, 0, 0};
  c = over(c, {0.98f, 0.80f, 0.10f, 1.0f}, cover(r - 124.0f));
  c = over(c, {0.22f, 0.02f, 0.30f, 1.0f}, cover(r - 110.0f));
  // Mountain crest: two peaks.
  const float peak =
      std::min(std::abs(cx + 30.0f) * 1.2f + 150.0f - 110.0f, std::abs(cx - 35.0f) * 1.0f + 150.0f - 80.0f);
  if (r < 110.0f) c = over(c, {0.55f, 0.35f, 0.75f, 1.0f}, cover(peak - y));
  // Road narrowing to the horizon.
  const float half = std::max(0.0f, (y - 150.0f) * 0.55f);
  if (r < 110.0f && y > 150.0f)
    c = over(c, {0.98f, 0.80f, 0.10f, 1.0f}, cover(std::abs(cx) - half) * cover(half * 0.75f - std::abs(cx)));
  return c;
}

// Newer game: an orange hexagon around a deep blue field with a sun and horizon lines.
Rgba future_emblem(float x, float y) {
  const float cx = x - 128.0f, cy = y - 128.0f;
  const float ax = std::abs(cx), ay = std::abs(cy);
  const float hex = std::max(ax * 0.8660254f + ay * 0.5f, ay);
  Rgba c{0, 0, 0, 0};
  c = over(c, {1.0f, 0.64f, 0.0f, 1.0f}, cover(hex - 122.0f));
  c = over(c, {0.03f, 0.05f, 0.32f, 1.0f}, cover(hex - 108.0f));
  if (hex < 108.0f) {
    const float sun = std::sqrt(cx * cx + (cy + 10.0f) * (cy + 10.0f));
    if (cy < 10.0f) c = over(c, {1.0f, 0.45f, 0.55f, 1.0f}, cover(sun - 55.0f));
    if (cy >= 10.0f) {
      const float band = std::fmod(cy - 10.0f, 14.0f);
      c = over(c, {0.20f, 0.85f, 1.0f, 1.0f}, cover(std::abs(band - 2.0f) - 1.5f));
    }
  }
  return c;
}

// The program: a silver ring holding a road that splits into the two games' colours.
Rgba program_emblem(float x, float y) {
  const float cx = x - 128.0f, cy = y - 128.0f;
  const float r = std::sqrt(cx * cx + cy * cy);
  Rgba c{0, 0, 0, 0};
  c = over(c, {0.80f, 0.84f, 0.90f, 1.0f}, cover(r - 124.0f));
  c = over(c, {0.06f, 0.06f, 0.14f, 1.0f}, cover(r - 112.0f));
  if (r < 112.0f) {
    // A road from the bottom edge to the centre, then a fork to either side.
    const float stem = std::abs(cx) - 14.0f;
    if (cy > 0.0f) c = over(c, {0.80f, 0.84f, 0.90f, 1.0f}, cover(stem));
    const float left = std::abs(cy + cx * 0.9f) - 12.0f;
    const float right = std::abs(cy - cx * 0.9f) - 12.0f;
    if (cy <= 8.0f && cx < 0.0f) c = over(c, {0.98f, 0.80f, 0.10f, 1.0f}, cover(left));
    if (cy <= 8.0f && cx >= 0.0f) c = over(c, {0.20f, 0.85f, 1.0f, 1.0f}, cover(right));
  }
  return c;
}

// A soft white halo around the program's ring.
Rgba emblem_glow(float x, float y) {
  const float cx = x - 128.0f, cy = y - 128.0f;
  const float r = std::sqrt(cx * cx + cy * cy);
  const float d = (r - 118.0f) / 9.0f;
  return {1.0f, 1.0f, 1.0f, std::exp(-d * d) * 0.9f};
}

Rgba emblem_texel(int index, float x, float y) {
  switch (index) {
    case 0: return past_emblem(x, y);
    case 1: return future_emblem(x, y);
    case 2: return program_emblem(x, y);
    default: return emblem_glow(x, y);
  }
}

} // namespace

void write_emblem(int index, unsigned char* dst, std::size_t stride_bytes) {
  for (int y = 0; y < emblem_texels; ++y) {
    unsigned char* row = dst + static_cast<std::size_t>(y) * stride_bytes;
    for (int x = 0; x < emblem_texels; ++x) {
      const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
      Rgba c = emblem_texel(index, fx, fy);
      // Straight (not premultiplied) alpha, as ImGui draws it.
      const float inv = c.a > 0.0f ? 1.0f / c.a : 0.0f;
      row[x * 4 + 0] = static_cast<unsigned char>(std::lround(std::clamp(c.r * inv, 0.0f, 1.0f) * 255.0f));
      row[x * 4 + 1] = static_cast<unsigned char>(std::lround(std::clamp(c.g * inv, 0.0f, 1.0f) * 255.0f));
      row[x * 4 + 2] = static_cast<unsigned char>(std::lround(std::clamp(c.b * inv, 0.0f, 1.0f) * 255.0f));
      row[x * 4 + 3] = static_cast<unsigned char>(std::lround(std::clamp(c.a, 0.0f, 1.0f) * 255.0f));
    }
  }
}

void mix_emblems(const unsigned char* past, const unsigned char* future, std::uint8_t level,
                 unsigned char* out, std::size_t texel_count) {
  const float opacity = static_cast<float>(level) / 255.0f;
  for (std::size_t i = 0; i < texel_count; ++i) {
    const unsigned char* p = past + i * 4;
    const unsigned char* f = future + i * 4;
    unsigned char* o = out + i * 4;
    const float past_a = static_cast<float>(p[3]) / 255.0f;
    const float future_a = static_cast<float>(f[3]) / 255.0f * opacity;
    // The older emblem's share once the newer one lies over it.
    const float under = past_a * (1.0f - future_a);
    const float a = future_a + under;
    for (int c = 0; c < 3; ++c) {
      const float v =
          a > 0.0f ? (static_cast<float>(f[c]) * future_a + static_cast<float>(p[c]) * under) / a : 0.0f;
      o[c] = static_cast<unsigned char>(std::lround(std::clamp(v, 0.0f, 255.0f)));
    }
    o[3] = static_cast<unsigned char>(std::lround(std::clamp(a, 0.0f, 1.0f) * 255.0f));
  }
}

} // namespace tvl::ui
