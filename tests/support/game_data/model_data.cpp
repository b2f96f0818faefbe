// Textures drawn in code and the meshes of the generated tracks.
#include "support/game_data/model_data.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "assets/texture_format.hpp"
#include "render/gpu_image.hpp"
#include "support/game_data/canvas.hpp"
#include "support/game_data/track_data.hpp"

namespace tvl::test::game_data {

RomVertex rom_vertex(game::Vec3 p, float s, float t) {
  RomVertex v;
  v.x = p.x;
  v.y = p.y;
  v.z = p.z;
  v.s = s;
  v.t = t;
  // The older layout darkens a vertex by its shade: none.
  v.shade = 0;
  v.colour = 0xFFFFFFFFu;
  return v;
}

namespace {

// Both faces of each quad, so that no winding rule hides it.
void add_quad(RomPart& part, const game::Vec3 (&c)[4], std::uint16_t texture, float s_max, float t_max) {
  const auto base = static_cast<std::uint16_t>(part.vertices.size());
  part.vertices.push_back(rom_vertex(c[0], 0, 0));
  part.vertices.push_back(rom_vertex(c[1], s_max, 0));
  part.vertices.push_back(rom_vertex(c[2], s_max, t_max));
  part.vertices.push_back(rom_vertex(c[3], 0, t_max));
  const auto at = [&](int k) { return static_cast<std::uint16_t>(base + k); };
  part.triangles.push_back({at(0), at(1), at(2), texture});
  part.triangles.push_back({at(0), at(2), at(3), texture});
  part.triangles.push_back({at(0), at(2), at(1), texture});
  part.triangles.push_back({at(0), at(3), at(2), texture});
}

// The track's road and ground are single models about the ring's centre. The newer layout draws
// an object only within the square root of its farthest level's switch distance, about 300 ft
// here, of the camera unless its record gives a draw distance: these are seen from anywhere on
// the ring.
RomObject seen_from_afar(RomObject object) {
  object.draw_distance = 4.0f * object.radius;
  return object;
}

} // namespace

std::uint8_t layout_of(int game) { return static_cast<std::uint8_t>(game == 1 ? 1 : 2); }

RomObject single_part_object(std::string name, RomPart part, float radius) {
  RomObject object;
  object.name = std::move(name);
  object.radius = radius;
  part.switch_distance = 100000.0f;
  object.parts.push_back(std::move(part));
  return object;
}

void merge_parts(RomPart& into, const RomPart& from) {
  const auto base = static_cast<std::uint16_t>(into.vertices.size());
  into.vertices.insert(into.vertices.end(), from.vertices.begin(), from.vertices.end());
  for (RomTriangle t : from.triangles) {
    t.v0 = static_cast<std::uint16_t>(t.v0 + base);
    t.v1 = static_cast<std::uint16_t>(t.v1 + base);
    t.v2 = static_cast<std::uint16_t>(t.v2 + base);
    into.triangles.push_back(t);
  }
}

std::uint16_t texture_index(const RomGroup& group, std::string_view name) {
  for (std::size_t i = 0; i < group.textures.size(); ++i)
    if (group.textures[i].name == name) return static_cast<std::uint16_t>(i);
  return 0;
}

RomTexture picture_texture(std::string name, std::uint16_t width, std::uint16_t height, std::uint8_t mode,
                           const std::function<Rgba(int x, int y)>& texel) {
  std::vector<Rgba> pixels(std::size_t{width} * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] = texel(x, y);
  return picture_texture(std::move(name), width, height, mode, pixels);
}

RomTexture picture_texture(std::string name, std::uint16_t width, std::uint16_t height, std::uint8_t mode,
                           const std::vector<Rgba>& pixels) {
  bool translucent = false;
  for (const Rgba& p : pixels) translucent = translucent || p.a != 255;
  RomTexture t;
  t.name = std::move(name);
  t.width = width;
  t.height = height;
  t.format = static_cast<std::uint8_t>(translucent ? TextureFormat::argb_4444 : TextureFormat::rgb_565);
  // Linear filtering.
  t.sampler_flags = 0x2;
  t.chroma_key = mode == 1 ? -1 : 0;
  t.texels.resize(pixels.size() * 2);
  // The 4444 texels are little-endian in both games' data; the 565 ones follow the data's mode.
  const bool big = !translucent && mode_byte_order(mode) == TexelByteOrder::big;
  std::uint8_t* out = t.texels.data();
  for (const Rgba& p : pixels) {
    const std::uint16_t v =
        translucent ? static_cast<std::uint16_t>(((p.a >> 4) << 12) | ((p.r >> 4) << 8) | ((p.g >> 4) << 4) |
                                                 (p.b >> 4))
                    : static_cast<std::uint16_t>(((p.r >> 3) << 11) | ((p.g >> 2) << 5) | (p.b >> 3));
    out[big ? 0 : 1] = static_cast<std::uint8_t>(v >> 8);
    out[big ? 1 : 0] = static_cast<std::uint8_t>(v);
    out += 2;
  }
  return t;
}

RomTexture solid_texture(std::string name, Rgba colour, std::uint8_t mode) {
  return picture_texture(std::move(name), 8, 8, mode, [&](int, int) { return colour; });
}

RomPart quad_part(const game::Vec3 (&corners)[4], std::uint16_t texture, float s_max, float t_max) {
  RomPart part;
  add_quad(part, corners, texture, s_max, t_max);
  return part;
}

RomPart box_part(game::Vec3 lo, game::Vec3 hi, std::uint16_t texture) {
  RomPart part;
  const game::Vec3 faces[6][4] = {
      {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}},
      {{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}},
      {{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}},
      {{hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}},
      {{lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}},
      {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}},
  };
  for (const auto& face : faces) add_quad(part, face, texture, 256.0f, 256.0f);
  return part;
}

// A chequered face across the road between two posts, its face first: its polygons are the ones
// the finish banner's parameter names.
RomPart finish_banner_part(const RomGroup& g, game::Vec3 across, float reach) {
  const game::Vec3 up{0.0f, 1.0f, 0.0f};
  const game::Vec3 left = across * -reach, right = across * reach;
  // The texture once across the face, its first row at the top edge (coordinates count two a texel).
  const game::Vec3 face[4] = {left + up * 17.0f, right + up * 17.0f, right + up * 11.0f, left + up * 11.0f};
  RomPart part;
  add_quad(part, face, texture_index(g, "CHECKTEX"), 256.0f, 64.0f);
  for (const game::Vec3& foot : {left, right})
    merge_parts(part, box_part(foot + game::Vec3{-0.4f, 0.0f, -0.4f}, foot + game::Vec3{0.4f, 17.0f, 0.4f},
                               texture_index(g, "POSTTEX")));
  return part;
}

RomGroup track_group(const TrackShape& shape, bool mirrored, int game,
                     const std::vector<std::string>& models) {
  RomGroup g;
  g.mode = layout_of(game);
  g.textures.push_back(picture_texture("ROADTEX", 32, 32, g.mode, [](int x, int y) {
    if (x < 2 || x > 29) return Rgba{235, 235, 235};
    if ((x == 15 || x == 16) && (y / 8) % 2 == 0) return Rgba{230, 200, 40};
    const auto grain = static_cast<std::uint8_t>(80 + ((x * 7 + y * 13) % 5) * 4);
    return Rgba{grain, grain, static_cast<std::uint8_t>(grain + 6)};
  }));
  g.textures.push_back(picture_texture("GRASSTEX", 32, 32, g.mode, [](int x, int y) {
    return ((x * 3 + y * 5) % 7) < 3 ? Rgba{50, 130, 45} : Rgba{60, 150, 55};
  }));
  g.textures.push_back(picture_texture("CHECKTEX", 32, 32, g.mode, [](int x, int y) {
    return ((x / 8) + (y / 8)) % 2 == 0 ? Rgba{250, 250, 250} : Rgba{20, 20, 20};
  }));
  g.textures.push_back(solid_texture("BARKTEX", {110, 75, 40}, g.mode));
  g.textures.push_back(solid_texture("LEAFTEX", {30, 100, 40}, g.mode));
  g.textures.push_back(solid_texture("POSTTEX", {200, 60, 50}, g.mode));
  // Pale at the horizon, deep blue overhead; clamped as a sky is, so its top row never meets the
  // pale bottom one where the walls join the lid.
  g.textures.push_back(picture_texture("SKYTEX", 8, 32, g.mode, [](int, int y) {
    return Rgba{static_cast<std::uint8_t>(200 - y * 4), static_cast<std::uint8_t>(220 - y * 3), 245};
  }));
  g.textures.back().sampler_flags =
      static_cast<std::int32_t>(k_texture_flag_clamp_u | k_texture_flag_clamp_v);
  g.textures.push_back(solid_texture("SKYTOP", {72, 124, 245}, g.mode));
  {
    Canvas finish(128, 32, {20, 30, 120, 255});
    GlyphSource::instance().draw_text(finish, "FINISH", 4, 3, 120, 26, {255, 255, 255, 255});
    g.textures.push_back(finish.texture("FINISH", g.mode));
  }

  const float flip = mirrored ? -1.0f : 1.0f;
  const auto scene = [&](game::Vec3 road) {
    road.y *= flip;
    return to_scene(road);
  };
  for (const std::string& name : models) {
    if (name == "ROADLOOP") {
      RomPart part;
      for (int i = 0; i < shape.segments; ++i) {
        const float h = shape.half_width;
        game::Vec3 ai, ao, bi, bo;
        if (shape.route.empty()) {
          // Increasing angle from a to b whichever way the track runs, so the quads face up; about
          // the ring's centre, where the world places the model.
          game::Vec3 a = shape.centre(i) - shape.origin, b = shape.centre(i + 1) - shape.origin;
          if (shape.turn < 0.0f) std::swap(a, b);
          const float la = std::sqrt(a.x * a.x + a.y * a.y), lb = std::sqrt(b.x * b.x + b.y * b.y);
          ai = {a.x * (1 - h / la), a.y * (1 - h / la), 0};
          ao = {a.x * (1 + h / la), a.y * (1 + h / la), 0};
          bi = {b.x * (1 - h / lb), b.y * (1 - h / lb), 0};
          bo = {b.x * (1 + h / lb), b.y * (1 + h / lb), 0};
        } else {
          // Along the route with its right edge outermost, as on a ring run with increasing angle;
          // about the route's origin too, where the world places the model.
          const game::Vec3 a = shape.centre(i) - shape.origin, b = shape.centre(i + 1) - shape.origin;
          const game::Vec3 ra = shape.across(i), rb = shape.across(i + 1);
          ai = a - ra * h;
          ao = a + ra * h;
          bi = b - rb * h;
          bo = b + rb * h;
        }
        const game::Vec3 quad[4] = {scene(ai), scene(ao), scene(bo), scene(bi)};
        add_quad(part, quad, texture_index(g, "ROADTEX"), 256.0f, 256.0f * 2.0f);
        // Where the road stands above the ground (the first track's bridge and its ramps) it is a
        // slab: its edges a few feet deep, and a pillar under it every few segments, clear of the
        // road it crosses.
        const float raised = std::max(ai.z, bi.z);
        if (raised < -1.0f) {
          const game::Vec3 down{0.0f, 0.0f, 3.0f};
          for (const auto& [p, q] : {std::pair{ai, bi}, std::pair{ao, bo}}) {
            const game::Vec3 edge[4] = {scene(p), scene(q), scene(q + down), scene(p + down)};
            add_quad(part, edge, texture_index(g, "POSTTEX"), 256.0f, 256.0f);
          }
          const game::Vec3 a = shape.centre(i);
          bool clear = true;
          for (int k = 0; k < shape.segments; ++k) {
            const game::Vec3 c = shape.centre(k);
            clear = clear && !(std::hypot(c.x - a.x, c.y - a.y) < 2.5f * h && c.z - a.z > 10.0f);
          }
          if (i % 4 == 0 && raised < -10.0f && clear) {
            const game::Vec3 foot = scene(a - shape.origin), top = scene(a - shape.origin + down);
            merge_parts(part, box_part({foot.x - 2.0f, 0.0f, foot.z - 2.0f},
                                       {foot.x + 2.0f, top.y, foot.z + 2.0f}, texture_index(g, "POSTTEX")));
          }
        }
      }
      g.objects.push_back(
          seen_from_afar(single_part_object(name, std::move(part), shape.radius + shape.half_width)));
    } else if (name == "GROUNDPLANE") {
      // The newer game has no sky dome's ground: its grass reaches well past the ring, as the road
      // block's grass does, so a car run wide still drives on grass it can see; tiles about 30 ft.
      const float r = shape.radius + shape.half_width + (game == 2 ? 1000.0f : 60.0f);
      const float tiles = game == 2 ? std::round(2.0f * r / 30.0f) : 32.0f;
      const game::Vec3 quad[4] = {{-r, 0, -r}, {r, 0, -r}, {r, 0, r}, {-r, 0, r}};
      g.objects.push_back(seen_from_afar(single_part_object(
          name, quad_part(quad, texture_index(g, "GRASSTEX"), 256.0f * tiles, 256.0f * tiles), r * 1.5f)));
    } else if (name == "STARTLINE") {
      // Across the road at the first centre point, a strip 3 ft deep.
      const float h = shape.half_width;
      const game::Vec3 across = scene(shape.across(0)), up{0.0f, 0.02f, 0.0f};
      const game::Vec3 along{across.z, 0.0f, -across.x};
      const game::Vec3 quad[4] = {up - along * 1.5f - across * h, up + along * 1.5f - across * h,
                                  up + along * 1.5f + across * h, up - along * 1.5f + across * h};
      g.objects.push_back(
          single_part_object(name, quad_part(quad, texture_index(g, "CHECKTEX"), 256.0f, 256.0f * 6), h));
    } else if (name == "SKYDOME") {
      // Walls and a lid of sky far beyond the road, over grass that runs out to the walls.
      const float r = std::max(3000.0f, shape.radius + 800.0f);
      constexpr float top = 900.0f, floor = -1.0f;
      const std::uint16_t sky = texture_index(g, "SKYTEX");
      const game::Vec3 walls[4][4] = {{{-r, floor, -r}, {r, floor, -r}, {r, top, -r}, {-r, top, -r}},
                                      {{r, floor, -r}, {r, floor, r}, {r, top, r}, {r, top, -r}},
                                      {{r, floor, r}, {-r, floor, r}, {-r, top, r}, {r, top, r}},
                                      {{-r, floor, r}, {-r, floor, -r}, {-r, top, -r}, {-r, top, r}}};
      RomPart part;
      for (const auto& wall : walls) merge_parts(part, quad_part(wall, sky, 256.0f, 256.0f));
      const game::Vec3 lid[4] = {{-r, top, -r}, {r, top, -r}, {r, top, r}, {-r, top, r}};
      merge_parts(part, quad_part(lid, texture_index(g, "SKYTOP"), 256.0f, 256.0f));
      const game::Vec3 ground[4] = {{-r, floor, -r}, {r, floor, -r}, {r, floor, r}, {-r, floor, r}};
      merge_parts(part, quad_part(ground, texture_index(g, "GRASSTEX"), 256.0f * 200, 256.0f * 200));
      g.objects.push_back(single_part_object(name, std::move(part), r * 1.5f));
    } else if (name == "TREE") {
      RomPart part = box_part({-1, 0, -1}, {1, 10, 1}, texture_index(g, "BARKTEX"));
      merge_parts(part, box_part({-5, 8, -5}, {5, 18, 5}, texture_index(g, "LEAFTEX")));
      g.objects.push_back(single_part_object(name, std::move(part), 20.0f));
    } else if (const SceneBlock* block = first_track_block(name); block != nullptr) {
      std::uint16_t face = texture_index(g, name.find("WALL") != std::string::npos ? "POSTTEX" : "LEAFTEX");
      if (name == "ORVEXLOGO") {
        // The logo's name along both long faces, a dark block about it.
        Canvas logo(128, 32, {30, 30, 60, 255});
        GlyphSource::instance().draw_text(logo, "ORVEX", 8, 3, 112, 26, {255, 200, 40, 255});
        g.textures.push_back(logo.texture("ORVEXTEX", g.mode));
        face = static_cast<std::uint16_t>(g.textures.size() - 1);
      }
      // What stands above the foot wears the face; the footing below it is never seen.
      const float hx = block->half_width, hz = block->half_length;
      RomPart part = box_part({-hx, 0, -hz}, {hx, block->height, hz}, face);
      merge_parts(part, box_part({-hx, -block->footing, -hz}, {hx, 0, hz}, face));
      // Blocks this long are seen from all along them and from across the infield.
      g.objects.push_back(
          seen_from_afar(single_part_object(name, std::move(part), std::hypot(hx, hz) + 10.0f)));
    } else if (name == "SPINSIGN") {
      RomPart part = box_part({-0.3f, 0, -0.3f}, {0.3f, 6, 0.3f}, texture_index(g, "POSTTEX"));
      merge_parts(part, box_part({-5, 6, -0.3f}, {5, 10, 0.3f}, texture_index(g, "CHECKTEX")));
      g.objects.push_back(single_part_object(name, std::move(part), 12.0f));
    } else if (name.starts_with("GLASS")) {
      const int k = std::stoi(name.substr(5)) - 1;
      const Rgba tints[glass_panes_per_set] = {{230, 40, 40}, {40, 200, 60}, {50, 90, 240}};
      const Rgba tint = tints[k % glass_panes_per_set];
      // Tinted glass in a lighter frame, both see-through.
      g.textures.push_back(picture_texture(name + "TEX", 16, 16, g.mode, [&](int x, int y) {
        const bool frame = x < 1 || y < 1 || x > 14 || y > 14;
        return frame ? Rgba{static_cast<std::uint8_t>(std::min(255, tint.r + 60)),
                            static_cast<std::uint8_t>(std::min(255, tint.g + 60)),
                            static_cast<std::uint8_t>(std::min(255, tint.b + 60)), 220}
                     : Rgba{tint.r, tint.g, tint.b, 120};
      }));
      const game::Vec3 across = scene(glass_pane_across(shape, k)), up{0.0f, 1.0f, 0.0f};
      const game::Vec3 quad[4] = {{},
                                  across * glass_pane_width,
                                  across * glass_pane_width + up * glass_pane_height,
                                  up * glass_pane_height};
      RomPart part = quad_part(quad, static_cast<std::uint16_t>(g.textures.size() - 1));
      // Drawn in order along the track, after the solid scenery.
      part.flags = 1;
      g.objects.push_back(single_part_object(name, std::move(part), glass_pane_width));
    } else if (name.starts_with("TOBJ")) {
      const int type = std::stoi(name.substr(4));
      const TrackObjectSpec spec = track_object_spec(type);
      // A fog zone reaches well across the road; the rest are small.
      RomObject object =
          type == finish_banner_type
              ? single_part_object(
                    name,
                    finish_banner_part(g, scene(shape.across(shape.finish_segment)), shape.half_width + 3.0f),
                    shape.half_width + 20.0f)
              : single_part_object(name,
                                   box_part({-0.5f, 0, -0.5f}, {0.5f, 2, 0.5f}, texture_index(g, "POSTTEX")),
                                   type == 9 ? 40.0f : 1.5f);
      object.handler_count = 1;
      object.first_handler = static_cast<std::int16_t>(g.handlers.size());
      ObjectHandlerRecord record{};
      record.a = spec.group;
      record.b = static_cast<std::uint16_t>(spec.parameter);
      record.c = static_cast<std::uint16_t>(type);
      record.handler = static_cast<std::int16_t>(type);
      g.handlers.push_back(record);
      g.objects.push_back(std::move(object));
    } else {
      g.objects.push_back(
          single_part_object(name, box_part({-1, 0, -1}, {1, 15, 1}, texture_index(g, "POSTTEX")), 16.0f));
    }
  }
  return g;
}

} // namespace tvl::test::game_data
