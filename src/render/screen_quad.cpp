// Building screen quads: clipping at the screen edges, rotation and the HUD mirror.
#include "render/screen_quad.hpp"

#include <cmath>

#include "render/view_state.hpp"

namespace tvl {

// Turns a rectangle given by centre and half size into the four vertices of a quad. The builders
// that clip work out the edges, cut them at the screen and shift the texture coordinates in
// proportion, then reflect x if the mirror flag is set, and hand the result to corners. The
// reflection has to come after the cuts, because these take x0 for the left edge and x1 for the
// right one. The mirror flag and, in two builders, the window size from view_state are shared
// state read at the moment of the call, so a quad built earlier does not follow a later change.
std::uint8_t screen_mirror_flag = 0;

std::vector<vk::VertexInputBindingDescription> ScreenVertex::binding_descriptions() {
  return {vk::VertexInputBindingDescription{0, sizeof(ScreenVertex), vk::VertexInputRate::eVertex}};
}

// The offsets 8, 16 and 20 follow the field order of ScreenVertex, so a field moved there must be
// moved here too. The colour is passed as one unsigned integer, which leaves the unpacking of its
// bytes to the shader.
std::vector<vk::VertexInputAttributeDescription> ScreenVertex::attribute_descriptions() {
  return {
      vk::VertexInputAttributeDescription{0, 0, vk::Format::eR32G32Sfloat, 0},
      vk::VertexInputAttributeDescription{1, 0, vk::Format::eR32G32Sfloat, 8},
      vk::VertexInputAttributeDescription{2, 0, vk::Format::eR32Uint, 16},
      vk::VertexInputAttributeDescription{3, 0, vk::Format::eR32Sfloat, 20},
  };
}

namespace {

struct TexturePoint {
  float u = 0.0f;
  float v = 0.0f;
};

// Corners 0 (x0, y1), 1 (x0, y0), 2 (x1, y1), 3 (x1, y0) with their texture points.
std::array<ScreenVertex, 4> corners(float x0, float y0, float x1, float y1, const TexturePoint (&t)[4],
                                    std::uint32_t color, float w) {
  return {ScreenVertex{x0, y1, t[0].u, t[0].v, color, w}, ScreenVertex{x0, y0, t[1].u, t[1].v, color, w},
          ScreenVertex{x1, y1, t[2].u, t[2].v, color, w}, ScreenVertex{x1, y0, t[3].u, t[3].v, color, w}};
}

// Reflects both edges without swapping them, so x0 ends up right of x1: with a width of 640, 100
// and 200 become 540 and 440. Each corner keeps its texture point, which flips the picture along
// with the position.
void mirror_x(float& x0, float& x1, float width) {
  if (screen_mirror_flag == 0) return;
  x0 = width - x0;
  x1 = width - x1;
}

// The left and top edges stop at 0, taking the texture along in proportion.
void clip_left_top(float& x0, float& y0, float& u0, float& v_high, float half_width, float half_height,
                   float texture_half_width, float texture_half_height) {
  // The quad's full width spans twice the texture half width, so the ratio of the halves is texels
  // per screen unit. With x0 at -30, a half width of 40 and a texture half width of 64, u0 moves
  // on by 30 * 64 / 40 = 48.
  if (x0 < 0.0f) {
    u0 += -x0 * texture_half_width / half_width;
    x0 = 0.0f;
  }
  // v runs against y: the top edge carries the high v, so cutting the top lowers v_high instead of
  // raising v_low.
  if (y0 < 0.0f) {
    v_high -= -y0 * texture_half_height / half_height;
    y0 = 0.0f;
  }
}

TexturePoint lerp(TexturePoint a, TexturePoint b, float f) {
  return {a.u + (b.u - a.u) * f, a.v + (b.v - a.v) * f};
}

} // namespace

// Cuts at the left and top only; a right or bottom edge beyond the screen is passed on as it is.
// The reflection uses the virtual width of 640 whatever the flags say.
void make_centered_quad(ScreenQuad& out, AssetHandle texture, float cx, float cy, float half_width,
                        float half_height, float tu, float tv, float texture_half_width,
                        float texture_half_height, std::uint32_t color, std::int16_t flags) {
  float x0 = cx - half_width, x1 = cx + half_width;
  float y0 = cy - half_height, y1 = cy + half_height;
  float u0 = tu - texture_half_width;
  const float u1 = tu + texture_half_width;
  const float v_low = tv - texture_half_height;
  float v_high = tv + texture_half_height;
  clip_left_top(x0, y0, u0, v_high, half_width, half_height, texture_half_width, texture_half_height);
  mirror_x(x0, x1, virtual_screen_width);
  const TexturePoint t[4] = {{u0, v_low}, {u0, v_high}, {u1, v_low}, {u1, v_high}};
  out = ScreenQuad(texture, corners(x0, y0, x1, y1, t, color, 1.0f), flags);
}

void make_clipped_centered_quad(ClippedScreenQuad& out, AssetHandle texture, float clip_width,
                                float clip_height, float cx, float cy, float half_width, float half_height,
                                float w, float tu, float tv, float texture_half_width,
                                float texture_half_height, std::uint32_t color, std::int16_t flags) {
  float x0 = cx - half_width, x1 = cx + half_width;
  float y0 = cy - half_height, y1 = cy + half_height;
  // Tested on the uncut edges, before any division by the half sizes. Returning here leaves
  // out.quad as it was, so a caller has to look at visible before using it.
  if (x1 < 0.0f || x0 >= clip_width || y1 < 0.0f || y0 >= clip_height) {
    out.visible = 0;
    return;
  }
  float u0 = tu - texture_half_width, u1 = tu + texture_half_width;
  float v_low = tv - texture_half_height, v_high = tv + texture_half_height;
  clip_left_top(x0, y0, u0, v_high, half_width, half_height, texture_half_width, texture_half_height);
  // The right and bottom edges stop a quarter of a pixel inside the clip area. For a clip width of
  // 640 the limit is 639.75; an x1 of 659.75 with half width 40 and texture half width 64 takes 20
  // * 64 / 40 = 32 off u1.
  const float right = clip_width - 0.25f, bottom = clip_height - 0.25f;
  if (x1 > right) {
    u1 -= (x1 - right) * texture_half_width / half_width;
    x1 = right;
  }
  if (y1 > bottom) {
    v_low += (y1 - bottom) * texture_half_height / half_height;
    y1 = bottom;
  }
  mirror_x(x0, x1, clip_width);
  const TexturePoint t[4] = {{u0, v_low}, {u0, v_high}, {u1, v_low}, {u1, v_high}};
  out.quad = ScreenQuad(texture, corners(x0, y0, x1, y1, t, color, w),
                        static_cast<std::int16_t>(flags | quad_window_pixels));
  out.visible = 1;
}

// Turns the quad about the virtual screen's centre (320, 240), counter-clockwise on screen for a
// positive angle. The offset is added before the rotation, so it moves the quad along its own
// vertical axis and turns with it. Neither clipping nor the mirror flag applies here.
void make_rotated_screen_quad(ScreenQuad& out, AssetHandle texture, float angle, float offset,
                              float half_width, float half_height, std::uint32_t color,
                              float texture_v_scale) {
  const float a = half_width * 1.25f, b = half_height * 1.25f;
  const float s = std::sin(angle), c = std::cos(angle);
  const auto at = [&](float p, float q) {
    return std::array<float, 2>{320.0f + p * c + (q + offset) * s, 240.0f - p * s + (q + offset) * c};
  };
  // A quad narrower than it is high shows a proportionally narrower part of the texture, so the
  // picture is not squeezed: half sizes 100 and 200 give 255.5 * 125 / 250 = 127.75. Wider quads
  // use the full 255.5.
  const float u_max = a < b ? 255.5f * a / b : 255.5f;
  const float v_max = 255.5f * texture_v_scale;
  const std::array<std::array<float, 2>, 4> p = {at(-a, b), at(-a, -b), at(a, b), at(a, -b)};
  const TexturePoint t[4] = {{0.0f, 0.0f}, {0.0f, v_max}, {u_max, 0.0f}, {u_max, v_max}};
  std::array<ScreenVertex, 4> v{};
  for (std::size_t i = 0; i < 4; ++i) v[i] = ScreenVertex{p[i][0], p[i][1], t[i].u, t[i].v, color, 1.0f};
  out = ScreenQuad(texture, v, 0);
}

void make_solid_quad(ScreenQuad& out, float x, float y, float half_width, float half_height,
                     std::uint32_t rgb, std::uint8_t left_alpha, std::uint8_t right_alpha,
                     std::int16_t flags) {
  // The absolute values keep x0 left of x1 and y0 above y1 when a caller passes negative half
  // sizes.
  float x0 = x - std::fabs(half_width), x1 = x + std::fabs(half_width);
  const float y0 = y - std::fabs(half_height), y1 = y + std::fabs(half_height);
  if (screen_mirror_flag == 1) {
    // Flags from 0 to 63 have no bit at or above quad_window_pixels (0x40), so those quads reflect
    // about the virtual width, and larger values about the window's width.
    const float m = flags <= 63 ? virtual_screen_width : view_state.screen_width;
    x0 = m - x0;
    x1 = m - x1;
  }
  // Any alpha in rgb is dropped and replaced per side: 0x123456 with a left alpha of 0x80 gives
  // 0x80123456. The alpha belongs to the x0 or x1 corners, so a horizontal fade is mirrored with
  // them.
  const std::uint32_t base = rgb & 0x00FFFFFFu;
  const std::uint32_t left = base | (std::uint32_t{left_alpha} << 24);
  const std::uint32_t right = base | (std::uint32_t{right_alpha} << 24);
  out = ScreenQuad(
      plain_texture,
      {ScreenVertex{x0, y1, 1.0f, 1.0f, left, 1.0f}, ScreenVertex{x0, y0, 1.0f, 1.0f, left, 1.0f},
       ScreenVertex{x1, y1, 1.0f, 1.0f, right, 1.0f}, ScreenVertex{x1, y0, 1.0f, 1.0f, right, 1.0f}},
      flags);
}

// The rectangle stays upright and the texture is turned inside it, by rotating the four texture
// points about (tu, tv). That keeps clipping at the window edges a matter of moving upright edges.
void make_rotated_clipped_quad(ClippedScreenQuad& out, AssetHandle texture, float cx, float cy,
                               float half_width, float half_height, float w, float tu, float tv,
                               float texture_radius_u, float texture_radius_v, float angle,
                               std::uint32_t color) {
  const float width = view_state.screen_width, height = view_state.screen_height;
  float x0 = cx - half_width, x1 = cx + half_width;
  float y0 = cy - half_height, y1 = cy + half_height;
  if (x1 < 0.0f || x0 >= width || y1 < 0.0f || y0 >= height) {
    out.visible = 0;
    return;
  }
  // The 45 degree shift and the factor of root 2 make cs equal cos(angle) - sin(angle) and sn
  // equal sin(angle) + cos(angle). At angle 0 both are 1, and a, b, c, d become the plain
  // left-bottom, left-top, right-bottom and right-top texture points.
  const float t = angle + 0.78539816f;
  const float cs = 1.41421356f * std::cos(t), sn = 1.41421356f * std::sin(t);
  const float ru = texture_radius_u, rv = texture_radius_v;
  TexturePoint a{tu - cs * ru, tv - sn * rv}, b{tu - sn * ru, tv + cs * rv};
  TexturePoint c{tu + sn * ru, tv - cs * rv}, d{tu + cs * ru, tv + sn * rv};
  // A turned texture changes in both u and v along an edge, so the cut moves whole points: a and b
  // slide towards c and d by the share cut off. With x0 at -30 and a half width of 40 that share
  // is 30 / 80 = 0.375.
  if (x0 < 0.0f) {
    const float f = -x0 / (2.0f * half_width);
    a = lerp(a, c, f);
    b = lerp(b, d, f);
    x0 = 0.0f;
  }
  // This works on the points the left cut may have moved. That cut shifted both ends of the left
  // side equally, so a share of the full height still fits.
  if (y0 < 0.0f) {
    const float f = -y0 / (2.0f * half_height);
    b = lerp(b, a, f);
    d = lerp(d, c, f);
    y0 = 0.0f;
  }
  const float right = width - 0.25f, bottom = height - 0.25f;
  if (x1 >= right) {
    const float f = (x1 - right) / (2.0f * half_width);
    c = lerp(c, a, f);
    d = lerp(d, b, f);
    x1 = right;
  }
  if (y1 >= bottom) {
    const float f = (y1 - bottom) / (2.0f * half_height);
    a = lerp(a, b, f);
    c = lerp(c, d, f);
    y1 = bottom;
  }
  mirror_x(x0, x1, width);
  const TexturePoint corner_points[4] = {a, b, c, d};
  out.quad = ScreenQuad(texture, corners(x0, y0, x1, y1, corner_points, color, w), quad_window_pixels);
  out.visible = 1;
}

} // namespace tvl
