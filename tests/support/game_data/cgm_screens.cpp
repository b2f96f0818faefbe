// The older game's front-end pictures and the car-select room, drawn in code.
#include "support/game_data/cgm_screens.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <numbers>
#include <string>

#include "support/game_data/canvas.hpp"
#include "support/game_data/font_data.hpp"
#include "support/game_data/model_data.hpp"
#include "support/game_data/screen_data.hpp"

namespace tvl::test::game_data {

namespace {

constexpr std::uint8_t layout = 1;
constexpr float pi = std::numbers::pi_v<float>;
constexpr Rgba frame_ink{200, 200, 220, 255};
constexpr Rgba gold{255, 230, 120, 255};
constexpr Rgba panel_fill{10, 20, 40, 200};
constexpr Rgba clear{0, 0, 0, 0};

void text(Canvas& c, std::string_view s, int x, int y, int w, int h, Rgba colour) {
  GlyphSource::instance().draw_text(c, s, x, y, w, h, colour);
}

void disc(Canvas& c, float cx, float cy, float r, Rgba colour) {
  for (int y = static_cast<int>(cy - r) - 1; y <= static_cast<int>(cy + r) + 1; ++y)
    for (int x = static_cast<int>(cx - r) - 1; x <= static_cast<int>(cx + r) + 1; ++x) {
      const float d = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
      c.blend(x, y, colour, std::clamp(r - d + 0.5f, 0.0f, 1.0f));
    }
}

void replace_texture(RomGroup& g, RomTexture t) {
  for (RomTexture& old : g.textures)
    if (old.name == t.name) {
      old = std::move(t);
      return;
    }
  g.textures.push_back(std::move(t));
}

// The car colours in the order of the game's colour names (red, green, blue, purple, yellow, teal,
// black, orange, white).
constexpr std::array<Rgba, 9> car_colours = {{{220, 40, 40, 255},
                                              {40, 170, 60, 255},
                                              {50, 90, 220, 255},
                                              {140, 60, 180, 255},
                                              {240, 210, 40, 255},
                                              {40, 170, 170, 255},
                                              {40, 40, 40, 255},
                                              {245, 140, 30, 255},
                                              {240, 240, 240, 255}}};

// ---- Select screens' sprites ----

// The track select's panel: the seven tracks in two columns (tracks 1-4 on the left from the
// bottom up, 5-7 on the right from the top down, 67 units apart) with a frame round the picture
// of the chosen track between them; the lower quarters are the bar the hints and the countdown
// stand on. Each quarter covers 256 x 256 units at one texel a unit.
void add_select_panels(std::vector<RomTexture>& out) {
  Canvas top(512, 256, clear);
  const auto slot = [&](int track, int x, int row) {
    const int y = 12 + 67 * row;
    top.fill(x - 6, y - 4, 68, 46, panel_fill);
    draw_frame(top, x - 6, y - 4, 68, 46, 2, frame_ink);
    text(top, std::to_string(track), x + 14, y, 28, 28, {90, 100, 140, 255});
    text(top, fmt::format("TRACK {}", track), x - 4, y + 29, 64, 11, gold);
  };
  for (int t = 0; t < 4; ++t) slot(t + 1, 12, 3 - t);
  for (int t = 4; t < 7; ++t) slot(t + 1, 448, t - 4);
  draw_frame(top, 146, 6, 268, 140, 3, frame_ink);
  for (int q = 0; q < 2; ++q) {
    Canvas quarter(256, 256, clear);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) quarter.pixels[y * 256 + x] = top.pixels[y * 512 + q * 256 + x];
    out.push_back(quarter.texture(fmt::format("PANEL0{}", q), layout));
  }
  for (int q = 0; q < 2; ++q) {
    Canvas bar(256, 256, clear);
    bar.fill(0, 0, 256, 128, {8, 14, 30, 215});
    bar.fill(0, 0, 256, 3, frame_ink);
    bar.fill(0, 6, 256, 1, {90, 100, 140, 255});
    out.push_back(bar.texture(fmt::format("PANEL0{}", q + 2), layout));
  }
}

// The wheel and pedal prompts: four 64 x 64 frames each, the wheel turning right and the pedal
// going down.
void add_select_hints(std::vector<RomTexture>& out) {
  Canvas wheel(256, 64, clear), pedal(256, 64, clear);
  for (int f = 0; f < 4; ++f) {
    const float cx = 64.0f * static_cast<float>(f) + 32.0f, turn = 0.35f * static_cast<float>(f);
    for (int k = 0; k < 96; ++k) {
      const float a = static_cast<float>(k) * 2.0f * pi / 96.0f,
                  b = static_cast<float>(k + 1) * 2.0f * pi / 96.0f;
      for (const float r : {25.0f, 26.0f, 27.0f, 28.0f})
        draw_line(wheel, cx + r * std::cos(a), 32.0f + r * std::sin(a), cx + r * std::cos(b),
                  32.0f + r * std::sin(b), frame_ink);
    }
    for (const float spoke : {-pi / 2.0f, pi / 6.0f, 5.0f * pi / 6.0f})
      for (const float w : {-1.0f, 0.0f, 1.0f})
        draw_line(wheel, cx + w, 32.0f, cx + w + 26.0f * std::cos(spoke + turn),
                  32.0f + 26.0f * std::sin(spoke + turn), gold);
    const int x = 64 * f, depth = 4 * f;
    pedal.fill(x + 10, 54, 44, 6, {90, 90, 100, 255});
    pedal.fill(x + 18, 8 + depth, 28, 40 - depth, {60, 60, 70, 255});
    draw_frame(pedal, x + 18, 8 + depth, 28, 40 - depth, 2, frame_ink);
    for (int r = 0; r < 4; ++r) pedal.fill(x + 22, 13 + depth + r * (8 - f), 20, 3, gold);
  }
  out.push_back(wheel.texture("WHEEL", layout));
  out.push_back(pedal.texture("PEDAL", layout));
}

// A small car from above, nose up, in its colour: the track select's icon for each cabinet.
void car_icon(Canvas& c, int x, int y, Rgba body, bool lit) {
  if (lit) c.fill(x, y + 2, 12, 20, {255, 255, 200, 200});
  c.fill(x + 3, y + 4, 6, 16, body);
  c.fill(x + 4, y + 7, 4, 3, {150, 200, 240, 255});
  for (const int wy : {6, 15}) {
    c.fill(x + 1, y + wy, 2, 4, {20, 20, 20, 255});
    c.fill(x + 9, y + wy, 2, 4, {20, 20, 20, 255});
  }
}

// The car icon sheet: 12 x 24 cells, cell 0 the own white car, cells 1-9 the nine colours, 10-18
// the same lit (the blinking phase); the icon stays in the cells' middle rows. The cursor round
// the chosen track's first icon; the light that tells of another cabinet on the same track.
void add_track_select_icons(std::vector<RomTexture>& out) {
  Canvas sheet(256, 32, clear);
  for (int cell = 0; cell < 19; ++cell) {
    const int colour = cell == 0 ? 8 : (cell - 1) % 9;
    car_icon(sheet, cell * 12, 4, car_colours[static_cast<std::size_t>(colour)], cell >= 10);
  }
  out.push_back(sheet.texture("CARICON", layout));
  Canvas glow(32, 32, clear);
  glow.fill(0, 0, 22, 32, {255, 220, 80, 70});
  draw_frame(glow, 0, 0, 22, 32, 2, {255, 230, 100, 255});
  out.push_back(glow.texture("CARICONGLOW", layout));
  Canvas light(16, 16, clear);
  disc(light, 8.0f, 8.0f, 7.0f, {255, 60, 40, 255});
  disc(light, 6.0f, 6.0f, 2.5f, {255, 220, 200, 255});
  out.push_back(light.texture("LINKLIGHT", layout));
}

// The car select's gauges: the frame with the two bars' captions and grooves, and the bars'
// 64-unit segments, warm colours for the speed (upper bar), cool ones for the control (lower).
void add_gauges(std::vector<RomTexture>& out) {
  const Rgba speed{255, 150, 40, 255}, control{60, 200, 230, 255};
  for (int half = 0; half < 2; ++half) {
    Canvas c(256, 64, clear);
    c.fill(0, 4, 256, 40, {8, 14, 30, 200});
    c.fill(0, 22, 256, 8, {30, 30, 40, 255});
    c.fill(0, 33, 256, 8, {30, 30, 40, 255});
    if (half == 0) {
      c.fill(4, 8, 10, 10, speed);
      text(c, "SPEED", 16, 6, 70, 14, white);
    } else {
      c.fill(150, 8, 10, 10, control);
      text(c, "CONTROL", 162, 6, 90, 14, white);
    }
    out.push_back(c.texture(fmt::format("SPEEDCON0{}", half), layout));
  }
  for (int k = 0; k < 16; ++k) {
    const bool upper = k < 8;
    Canvas c(64, 8);
    for (int x = 0; x < 64; ++x) {
      const float t = (static_cast<float>((k % 8) * 64 + x)) / 512.0f;
      const Rgba colour = upper ? Rgba{255, static_cast<std::uint8_t>(220 - 180 * t), 40, 255}
                                : Rgba{40, static_cast<std::uint8_t>(220 - 100 * t),
                                       static_cast<std::uint8_t>(120 + 130 * t), 255};
      for (int y = 1; y < 7; ++y) c.blend(x, y, colour, 1.0f);
    }
    out.push_back(c.texture(fmt::format("COLORBAR{:02d}", k + 1), layout));
  }
}

// Words the select and race-over screens show, each sized to where it stands.
void add_words(std::vector<RomTexture>& out) {
  struct Word {
    const char* name;
    const char* line1;
    const char* line2;
    int width;
    Rgba ink;
  };
  const Rgba red{255, 80, 60, 255};
  for (const Word& w :
       {Word{"AUTOTRANS", "AUTOMATIC", "", 128, gold}, Word{"MANUAL", "MANUAL", "", 128, gold},
        Word{"DRONES", "DRONES", "ON", 64, white}, Word{"NODRONES", "DRONES", "OFF", 64, white},
        Word{"FEEDREG", "WHEEL", "REGULAR", 64, white}, Word{"FEEDMORE", "WHEEL", "MORE", 64, white},
        Word{"FEEDFULL", "WHEEL", "FULL", 64, white}, Word{"DANGER", "DANGER", "", 128, red},
        Word{"START", "PRESS GAS", "TO START", 128, gold}, Word{"JOINNOW", "JOIN NOW", "", 128, gold},
        Word{"WINRACE", "WINNER", "", 128, gold}}) {
    Canvas c(w.width, 32, panel_fill);
    draw_frame(c, 0, 0, w.width, 32, 1, w.ink);
    if (*w.line2 == 0) {
      text(c, w.line1, 3, 4, w.width - 6, 24, w.ink);
    } else {
      text(c, w.line1, 2, 2, w.width - 4, 14, w.ink);
      text(c, w.line2, 2, 16, w.width - 4, 14, w.ink);
    }
    out.push_back(c.texture(w.name, layout));
  }
  // The race-over panel, drawn at twice its size, leaves its top rows clear: the race time stands
  // over them.
  Canvas over(128, 32, clear);
  over.fill(0, 10, 128, 22, panel_fill);
  draw_frame(over, 0, 10, 128, 22, 1, gold);
  text(over, "GAME OVER", 3, 12, 122, 18, gold);
  out.push_back(over.texture("GAMEOVER", layout));
}

// The best-times screens' title, "EXCELLENT" and "DRIVERS" on a band across the top of two square
// halves that slide in side by side; clear below, where the table shows through.
void add_driver_title(std::vector<RomTexture>& out) {
  constexpr std::array<const char*, 2> words = {"EXCELLENT", "DRIVERS"};
  for (int half = 0; half < 2; ++half) {
    Canvas c(256, 256, clear);
    c.fill(0, 0, 256, 32, panel_fill);
    c.fill(0, 0, 256, 2, gold);
    c.fill(0, 30, 256, 2, gold);
    c.fill(half == 0 ? 0 : 254, 0, 2, 32, gold);
    text(c, words[static_cast<std::size_t>(half)], 16, 3, 224, 26, gold);
    out.push_back(c.texture(fmt::format("XLNTDRIVER{}", half + 1), layout));
  }
}

const std::vector<RomTexture>& select_sprite_pictures() {
  static const std::vector<RomTexture> pictures = [] {
    std::vector<RomTexture> out;
    add_select_panels(out);
    add_select_hints(out);
    add_track_select_icons(out);
    add_gauges(out);
    add_words(out);
    add_driver_title(out);
    return out;
  }();
  return pictures;
}

// ---- The race-over screen's place pictures ----

std::vector<RomTexture> place_pictures() {
  std::vector<RomTexture> out;
  constexpr std::array<const char*, 8> places = {"1ST", "2ND", "3RD", "4TH", "5TH", "6TH", "7TH", "8TH"};
  for (int p = 0; p < 8; ++p) {
    Canvas c(256, 64, {10, 20, 40, 170});
    draw_frame(c, 0, 0, 256, 64, 2, gold);
    text(c, fmt::format("{} PLACE", places[static_cast<std::size_t>(p)]), 8, 8, 240, 48,
         p == 0 ? gold : white);
    out.push_back(c.texture(fmt::format("M8F{:02d}", p + 5), layout));
  }
  return out;
}

// ---- The attract sequence's slideshows ----

struct Slideshow {
  std::string_view folder;
  std::string_view prefix;
  int digits;
  int frames;
  Rgba colour;
};
constexpr std::array<Slideshow, 5> slideshows = {{
    {"MOVIES/MOVIE1", "ORVEX", 2, 76, {40, 60, 150, 255}},
    {"MOVIES/MOVIE2", "BUG", 4, 74, {40, 120, 60, 255}},
    {"MOVIES/MOVIE3", "CON", 4, 74, {130, 50, 50, 255}},
    {"MOVIES/MOVIE4", "WOMAN", 2, 60, {120, 60, 130, 255}},
    {"MOVIES/MOVIE5", "crag", 4, 125, {140, 100, 30, 255}},
}};

// Each frame names its show and its number, and a ball crosses the picture as the show plays.
RomGroup slideshow_group(const Slideshow& show, int number) {
  RomGroup g;
  g.mode = layout;
  for (int f = 0; f < show.frames; ++f) {
    Canvas c(128, 128);
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) {
        const float shade = 0.45f + 0.55f * static_cast<float>(127 - y) / 127.0f;
        c.pixels[static_cast<std::size_t>(y * 128 + x)] = {static_cast<std::uint8_t>(show.colour.r * shade),
                                                           static_cast<std::uint8_t>(show.colour.g * shade),
                                                           static_cast<std::uint8_t>(show.colour.b * shade),
                                                           255};
      }
    draw_frame(c, 0, 0, 128, 128, 2, frame_ink);
    // The start prompt stands over the lower fifth.
    text(c, fmt::format("MOVIE {}", number), 8, 6, 112, 24, gold);
    const float t = static_cast<float>(f) / static_cast<float>(std::max(show.frames - 1, 1));
    c.fill(8, 44, 112, 4, {20, 20, 30, 255});
    disc(c, 14.0f + 100.0f * t, 46.0f, 8.0f, white);
    text(c, fmt::format("{} / {}", f + 1, show.frames), 8, 62, 112, 22, white);
    const std::string name = fmt::format("{}{:0{}d}", show.prefix, f + 1, show.digits);
    g.textures.push_back(c.texture(name, layout));
  }
  return g;
}

// ---- The attract sequence's title pictures ----

// A picture of 512 x 512 units drawn at half size and cut into four tiles; the 4:3 screen shows
// its top 384 units.
void add_tiled_picture(RomGroup& g, const std::array<std::string_view, 4>& tiles, Rgba background,
                       const std::function<void(Canvas&)>& draw) {
  Canvas c(256, 256, {0, 0, 0, 255});
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 256; ++x) {
      const float shade = 0.5f + 0.5f * static_cast<float>(191 - y) / 191.0f;
      c.pixels[static_cast<std::size_t>(y * 256 + x)] = {
          static_cast<std::uint8_t>(background.r * shade), static_cast<std::uint8_t>(background.g * shade),
          static_cast<std::uint8_t>(background.b * shade), 255};
    }
  draw_frame(c, 0, 0, 256, 192, 2, frame_ink);
  draw(c);
  for (int k = 0; k < 4; ++k) {
    Canvas tile(128, 128);
    const int x0 = (k & 1) * 128, y0 = (k >> 1) * 128;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x)
        tile.pixels[static_cast<std::size_t>(y * 128 + x)] =
            c.pixels[static_cast<std::size_t>((y0 + y) * 256 + x0 + x)];
    replace_texture(g, tile.texture(std::string(tiles[static_cast<std::size_t>(k)]), layout));
  }
}

void team(Canvas& c, std::string_view title) {
  text(c, title, 20, 14, 216, 36, gold);
  for (int k = 0; k < 7; ++k) {
    const float x = 30.0f + 32.0f * static_cast<float>(k);
    const Rgba shirt = car_colours[static_cast<std::size_t>(k)];
    disc(c, x, 92.0f, 9.0f, {230, 190, 160, 255});
    c.fill(static_cast<int>(x) - 11, 104, 22, 36, shirt);
  }
  c.fill(10, 140, 236, 4, frame_ink);
}

void credits(Canvas& c, std::string_view title) {
  text(c, title, 20, 12, 216, 34, gold);
  constexpr std::array<const char*, 4> roles = {"PROGRAMMING", "ART", "SOUND", "DESIGN"};
  // Above the start prompt, which stands about 150 units down.
  for (int k = 0; k < 4; ++k) {
    const int y = 50 + 24 * k;
    text(c, roles[static_cast<std::size_t>(k)], 28, y, 200, 14, white);
    c.fill(68, y + 18, 120, 4, {150, 160, 190, 255});
  }
}

void title(Canvas& c, std::string_view subtitle, bool road) {
  if (road) {
    for (int y = 100; y < 190; ++y) {
      const int half = 4 + (y - 100) * 11 / 10;
      c.fill(128 - half, y, 2 * half, 1, {70, 70, 80, 255});
      if ((y / 8) % 2 == 0) c.fill(127, y, 2, 1, {240, 220, 60, 255});
    }
  } else {
    for (int x = 2; x < 254; ++x) {
      const int peak = 120 - static_cast<int>(30.0f * std::fabs(std::sin(static_cast<float>(x) * 0.045f)) +
                                              12.0f * std::fabs(std::sin(static_cast<float>(x) * 0.13f)));
      c.fill(x, peak, 1, 190 - peak, {50, 45, 60, 255});
    }
  }
  text(c, "CRAGMOOR", 16, 30, 224, 48, gold);
  text(c, subtitle, 40, 80, 176, 16, white);
}

void add_title_pictures(RomGroup& g) {
  add_tiled_picture(g, {"TEAMPIC0", "TEAMPIC1", "TEAMPIC2", "TEAMPIC3"}, {30, 90, 100, 255},
                    [](Canvas& c) { team(c, "THE TEAM"); });
  add_tiled_picture(g, {"TEAMPIC0A", "TEAMPIC1A", "TEAMPIC2A", "TEAMPIC3A"}, {80, 40, 100, 255},
                    [](Canvas& c) { team(c, "THE TEAM - A"); });
  add_tiled_picture(g, {"STATIC0_1", "STATIC0_2", "STATIC0_3", "STATIC0_4"}, {40, 60, 130, 255},
                    [](Canvas& c) { title(c, "TITLE PICTURE 1", false); });
  add_tiled_picture(g, {"STATIC1_1", "STATIC1_2", "STATIC1_3", "STATIC1_4"}, {110, 50, 40, 255},
                    [](Canvas& c) { title(c, "TITLE PICTURE 2", true); });
  add_tiled_picture(g, {"CRED00", "CRED01", "CRED02", "CRED03"}, {20, 60, 40, 255},
                    [](Canvas& c) { credits(c, "CREDITS"); });
  add_tiled_picture(g, {"CRED00A", "CRED01A", "CRED02A", "CRED03A"}, {60, 60, 20, 255},
                    [](Canvas& c) { credits(c, "CREDITS - A"); });
  Canvas board(128, 128, {15, 15, 25, 255});
  draw_frame(board, 0, 0, 128, 128, 2, frame_ink);
  disc(board, 64.0f, 44.0f, 30.0f, {200, 60, 40, 255});
  disc(board, 64.0f, 44.0f, 23.0f, {15, 15, 25, 255});
  text(board, "3DFX", 32, 30, 64, 28, white);
  text(board, "GRAPHICS BOARD", 8, 80, 112, 14, gold);
  replace_texture(g, board.texture("3DFX", layout));
}

// ---- Models ----

// A triangle seen from both sides, its texture laid on by (s, t) in 256ths of the texture.
void triangle(RomPart& part, std::array<std::pair<game::Vec3, std::array<float, 2>>, 3> corners,
              std::uint16_t texture) {
  const auto base = static_cast<std::uint16_t>(part.vertices.size());
  for (const auto& [p, st] : corners) part.vertices.push_back(rom_vertex(p, st[0], st[1]));
  const auto at = [&](int k) { return static_cast<std::uint16_t>(base + k); };
  part.triangles.push_back({at(0), at(1), at(2), texture});
  part.triangles.push_back({at(0), at(2), at(1), texture});
}

// A round slab about the y axis: its top from y0 to y1, the texture laid across the top from
// above, its rim banded round the side.
RomPart slab(float radius, float y0, float y1, int sides, std::uint16_t top, std::uint16_t rim) {
  RomPart part;
  const auto at = [&](int k, float y) {
    const float a = static_cast<float>(k) * 2.0f * pi / static_cast<float>(sides);
    return game::Vec3{radius * std::sin(a), y, radius * std::cos(a)};
  };
  const auto st = [&](game::Vec3 p) {
    return std::array<float, 2>{128.0f + 128.0f * p.x / radius, 128.0f + 128.0f * p.z / radius};
  };
  const game::Vec3 centre{0.0f, y1, 0.0f};
  for (int k = 0; k < sides; ++k) {
    const game::Vec3 a = at(k, y1), b = at(k + 1, y1);
    triangle(part, {{{centre, st(centre)}, {a, st(a)}, {b, st(b)}}}, top);
    const game::Vec3 rim_quad[4] = {at(k, y0), at(k + 1, y0), at(k + 1, y1), at(k, y1)};
    merge_parts(part, quad_part(rim_quad, rim, 256.0f, 256.0f));
  }
  return part;
}

RomObject object(std::string name, RomPart part, float radius) {
  return single_part_object(std::move(name), std::move(part), radius);
}

void add_room_textures(RomGroup& g) {
  g.textures.push_back(picture_texture("CSELFLOOR", 32, 32, layout, [](int x, int y) {
    return (x % 16 == 0 || y % 16 == 0) ? Rgba{70, 80, 110} : Rgba{28, 30, 40};
  }));
  g.textures.push_back(picture_texture("CSELWALL", 32, 32, layout, [](int x, int y) {
    if (y < 2 || y > 29) return Rgba{120, 130, 160};
    if (x % 16 < 2) return Rgba{15, 18, 30};
    return y > 12 && y < 16 ? Rgba{60, 120, 200} : Rgba{35, 40, 60};
  }));
  g.textures.push_back(picture_texture("CSELMETAL", 32, 32, layout, [](int x, int y) {
    const auto v = static_cast<std::uint8_t>(110 + ((x * 5 + y * 3) % 9) * 4);
    return (x + y) % 16 < 2 ? Rgba{70, 75, 85} : Rgba{v, v, static_cast<std::uint8_t>(v + 12)};
  }));
  const auto pad = [](Rgba ring, Rgba inside) {
    return [=](int x, int y) {
      const float r = std::hypot(static_cast<float>(x) - 15.5f, static_cast<float>(y) - 15.5f);
      return r > 13.0f ? ring : r > 11.0f ? Rgba{20, 20, 25} : inside;
    };
  };
  g.textures.push_back(picture_texture("CSELPADTEX", 32, 32, layout, pad({150, 160, 190}, {55, 60, 75})));
  g.textures.push_back(picture_texture("CSELPADLIT", 32, 32, layout, pad({255, 220, 60}, {150, 110, 30})));
  g.textures.push_back(picture_texture("CSELDOORTEX", 32, 32, layout, [](int x, int y) {
    return ((x + y) / 6) % 2 == 0 ? Rgba{230, 190, 30} : Rgba{25, 25, 25};
  }));
  g.textures.push_back(solid_texture("CSELBARS", {170, 175, 190}, layout));
  Canvas screen(128, 64, {10, 20, 40, 255});
  draw_frame(screen, 0, 0, 128, 64, 2, frame_ink);
  text(screen, "SELECT", 8, 16, 112, 32, gold);
  g.textures.push_back(screen.texture("CSELSCREENTEX", layout));
  // The posts' colour and the level sign of each pad, from the gentlest car to the wildest.
  constexpr std::array<Rgba, 4> levels = {
      {{60, 200, 80, 255}, {200, 220, 60, 255}, {250, 150, 40, 255}, {230, 50, 40, 255}}};
  for (int k = 0; k < 4; ++k) {
    const Rgba lit = levels[static_cast<std::size_t>(k)];
    g.textures.push_back(picture_texture(fmt::format("GRAD{:02d}", k), 8, 32, layout, [lit](int, int y) {
      const float t = 0.35f + 0.65f * static_cast<float>(31 - y) / 31.0f;
      return Rgba{static_cast<std::uint8_t>(lit.r * t), static_cast<std::uint8_t>(lit.g * t),
                  static_cast<std::uint8_t>(lit.b * t)};
    }));
    for (const char* prefix : {"", "J"}) {
      Canvas sign(128, 32, {10, 20, 40, 255});
      draw_frame(sign, 0, 0, 128, 32, 2, lit);
      text(sign, fmt::format("CAR LEVEL {}", k + 1), 6, 5, 116, 22, lit);
      g.textures.push_back(sign.texture(fmt::format("{}CARLEVEL{:02d}", prefix, k), layout));
    }
  }
}

// The room the cars are chosen in: a round hall about a turntable (the rotor) whose four pads
// stand 15 units from its axis. The posts and the level sign turn against the rotor, so that they
// keep to the pad in front (the rotor's +z side as they are modelled); the track's picture shows
// on a screen before the camera's first key, and the chosen car leaves by a door before its last.
void add_select_room(RomGroup& g) {
  add_room_textures(g);
  const std::uint16_t floor = texture_index(g, "CSELFLOOR"), wall = texture_index(g, "CSELWALL"),
                      metal = texture_index(g, "CSELMETAL"), pad = texture_index(g, "CSELPADTEX"),
                      pad_lit = texture_index(g, "CSELPADLIT"), door = texture_index(g, "CSELDOORTEX"),
                      bars = texture_index(g, "CSELBARS"), screen = texture_index(g, "CSELSCREENTEX"),
                      posts = texture_index(g, "GRAD00"), level = texture_index(g, "CARLEVEL00");
  constexpr float r = 48.0f, h = 40.0f, ground = -0.6f;
  constexpr int sides = 16;
  // A point on the hall's circle at an angle (0 along +z, growing toward +x), at a height.
  const auto round = [](float radius, float a, float y) {
    return game::Vec3{radius * std::sin(a), y, radius * std::cos(a)};
  };
  {
    RomPart room = slab(r, ground - 0.1f, ground, sides, floor, wall);
    for (int k = 0; k < sides; ++k) {
      const float a = static_cast<float>(k) * 2.0f * pi / sides,
                  b = static_cast<float>(k + 1) * 2.0f * pi / sides;
      const game::Vec3 w[4] = {round(r, a, ground), round(r, b, ground), round(r, b, h), round(r, a, h)};
      merge_parts(room, quad_part(w, wall, 256.0f * 2, 256.0f * 3));
    }
    merge_parts(room, slab(r, h, h + 0.1f, sides, floor, wall));
    // The doorway behind the door.
    const float door_at = -1.0036f;
    const game::Vec3 across{std::cos(door_at), 0.0f, -std::sin(door_at)};
    const game::Vec3 c = round(r - 0.8f, door_at, 0.0f);
    const game::Vec3 way[4] = {
        c - across * 9.0f + game::Vec3{0, ground, 0}, c + across * 9.0f + game::Vec3{0, ground, 0},
        c + across * 9.0f + game::Vec3{0, 13.0f, 0}, c - across * 9.0f + game::Vec3{0, 13.0f, 0}};
    merge_parts(room, quad_part(way, bars, 256.0f, 256.0f));
    g.objects.push_back(object("CSELROOM", std::move(room), r * 1.5f));
    const game::Vec3 d = round(r - 1.5f, door_at, 0.0f);
    const game::Vec3 panel[4] = {
        d - across * 8.0f + game::Vec3{0, 12.0f, 0}, d + across * 8.0f + game::Vec3{0, 12.0f, 0},
        d + across * 8.0f + game::Vec3{0, ground, 0}, d - across * 8.0f + game::Vec3{0, ground, 0}};
    g.objects.push_back(object("CSELDOOR", quad_part(panel, door, 256.0f * 3, 256.0f * 2), r));
  }
  g.objects.push_back(object("CSELROTOR", slab(23.0f, -0.5f, -0.05f, 32, metal, metal), 24.0f));
  g.objects.push_back(object("CSELPAD", slab(6.5f, -0.05f, 0.1f, 24, pad, metal), 7.0f));
  g.objects.push_back(object("CSELPAD1", slab(6.5f, -0.05f, 0.1f, 24, pad_lit, metal), 7.0f));
  {
    RomPart p = box_part({-8.5f, 0.0f, 14.5f}, {-7.5f, 11.0f, 15.5f}, posts);
    merge_parts(p, box_part({7.5f, 0.0f, 14.5f}, {8.5f, 11.0f, 15.5f}, posts));
    merge_parts(p, box_part({-8.5f, 11.0f, 14.5f}, {8.5f, 12.0f, 15.5f}, posts));
    g.objects.push_back(object("CSELPOSTS", std::move(p), 20.0f));
  }
  {
    // The sign stands behind the front pad, over its car; its node stands 7.5 units down.
    // The picture's top left first, as the viewer sees it.
    const game::Vec3 sign[4] = {
        {6.0f, 15.0f, 8.0f}, {-6.0f, 15.0f, 8.0f}, {-6.0f, 12.0f, 8.0f}, {6.0f, 12.0f, 8.0f}};
    g.objects.push_back(object("CSELCARLEVE", quad_part(sign, level, 256.0f, 64.0f), 20.0f));
  }
  {
    // Straight before the first camera key, across its view.
    const game::Vec3 c{25.1f, 9.5f, 36.4f}, across{0.866f, 0.0f, -0.5f}, up{0.0f, 1.0f, 0.0f},
        back{0.5f, 0.0f, 0.866f};
    const game::Vec3 quad[4] = {c - across * 5.0f + up * 2.5f, c + across * 5.0f + up * 2.5f,
                                c + across * 5.0f - up * 2.5f, c - across * 5.0f - up * 2.5f};
    g.objects.push_back(object("CSELSCREEN", quad_part(quad, screen, 256.0f, 128.0f), 60.0f));
    const game::Vec3 b = c + back * 0.3f;
    const game::Vec3 frame[4] = {b + across * 5.6f + up * 3.0f, b - across * 5.6f + up * 3.0f,
                                 b - across * 5.6f - up * 3.0f, b + across * 5.6f - up * 3.0f};
    g.objects.push_back(object("CSELSCR_BAK", quad_part(frame, metal, 256.0f, 256.0f), 60.0f));
  }
  {
    // Bars round a car's room, its node 3 units up on the fourth pad.
    RomPart cage;
    for (int k = 0; k < 10; ++k) {
      const float a = static_cast<float>(k) * 2.0f * pi / 10.0f;
      const float x = 7.0f * std::sin(a), z = 7.0f * std::cos(a);
      merge_parts(cage, box_part({x - 0.15f, -3.0f, z - 0.15f}, {x + 0.15f, 4.5f, z + 0.15f}, bars));
    }
    merge_parts(cage, slab(7.3f, 4.5f, 4.8f, 20, bars, bars));
    g.objects.push_back(object("CSELCAGE", std::move(cage), 9.0f));
  }
}

// ---- The loading screen's logo letters ----

// Each letter stands in the object's y-z plane, a unit thick in x, about 12 units tall, built of
// strokes, at its place along z in the word, the axis the letters tumble about: "VEXO" reads
// across the screen whenever the letters face the viewer.
void add_logo_letters(RomGroup& g) {
  g.textures.push_back(picture_texture("LOGOTEX", 16, 16, layout, [](int, int y) {
    return Rgba{static_cast<std::uint8_t>(250 - y * 4), static_cast<std::uint8_t>(200 - y * 6), 40};
  }));
  const std::uint16_t tex = texture_index(g, "LOGOTEX");
  float place = 0.0f;
  // A stroke from (z0, y0) to (z1, y1) of the letter as the viewer reads it, 1.6 units wide, the
  // letter two thirds of its drawn size; the object's z runs from the viewer's right to left.
  const auto stroke = [tex, &place](RomPart& part, float z0, float y0, float z1, float y1) {
    constexpr float size = 0.65f;
    z0 = -(place + z0) * size;
    z1 = -(place + z1) * size;
    y0 *= size;
    y1 *= size;
    const float dz = z1 - z0, dy = y1 - y0, len = std::hypot(dz, dy);
    const float nz = -dy / len * 0.8f, ny = dz / len * 0.8f;
    for (const float x : {-0.5f, 0.5f}) {
      const game::Vec3 face[4] = {
          {x, y0 - ny, z0 - nz}, {x, y1 - ny, z1 - nz}, {x, y1 + ny, z1 + nz}, {x, y0 + ny, z0 + nz}};
      merge_parts(part, quad_part(face, tex, 256.0f, 256.0f));
    }
    for (const float s : {-1.0f, 1.0f}) {
      const game::Vec3 side[4] = {{-0.5f, y0 + s * ny, z0 + s * nz},
                                  {0.5f, y0 + s * ny, z0 + s * nz},
                                  {0.5f, y1 + s * ny, z1 + s * nz},
                                  {-0.5f, y1 + s * ny, z1 + s * nz}};
      merge_parts(part, quad_part(side, tex, 256.0f, 256.0f));
    }
  };
  RomPart v, e, x, o;
  place = -16.5f;
  stroke(v, -4.5f, 6.0f, 0.0f, -6.0f);
  stroke(v, 4.5f, 6.0f, 0.0f, -6.0f);
  place = -5.5f;
  stroke(e, -4.0f, 6.0f, -4.0f, -6.0f);
  for (const float y : {5.2f, 0.0f, -5.2f}) stroke(e, -4.0f, y, 4.0f, y);
  place = 5.5f;
  stroke(x, -4.5f, 6.0f, 4.5f, -6.0f);
  stroke(x, 4.5f, 6.0f, -4.5f, -6.0f);
  place = 16.5f;
  for (int k = 0; k < 16; ++k) {
    const float a = static_cast<float>(k) * 2.0f * pi / 16.0f,
                b = static_cast<float>(k + 1) * 2.0f * pi / 16.0f;
    stroke(o, 4.5f * std::sin(a), 6.0f * std::cos(a), 4.5f * std::sin(b), 6.0f * std::cos(b));
  }
  g.objects.push_back(object("LOGOV", std::move(v), 24.0f));
  g.objects.push_back(object("LOGOE", std::move(e), 24.0f));
  g.objects.push_back(object("LOGOX", std::move(x), 24.0f));
  g.objects.push_back(object("LOGOO", std::move(o), 24.0f));
}

} // namespace

int cgm_slideshow_frames(std::string_view folder) {
  for (const Slideshow& s : slideshows)
    if (s.folder == folder) return s.frames;
  return 0;
}

RomGroup cgm_screen_group(std::string_view folder) {
  for (std::size_t k = 0; k < slideshows.size(); ++k)
    if (slideshows[k].folder == folder) {
      // The frames are the same in every data set: drawn once.
      static std::mutex mutex;
      static std::map<std::size_t, RomGroup> drawn;
      std::lock_guard lock(mutex);
      auto [it, fresh] = drawn.try_emplace(k);
      if (fresh) it->second = slideshow_group(slideshows[k], static_cast<int>(k + 1));
      return it->second;
    }
  RomGroup g = screen_group(1, folder);
  if (folder == "HUD" || folder == "SELECT" || folder == "ATTRACT" || folder == "HISCORE")
    for (const RomTexture& t : select_sprite_pictures()) replace_texture(g, t);
  if (folder == "STATIC") {
    add_logo_letters(g);
    // The loading screen's backdrop comes up while only the resident groups are loaded.
    for (const char* name : {"BLACK", "BLACK2"})
      replace_texture(g, Canvas(32, 32, {0, 0, 0, 255}).texture(name, layout));
  }
  if (folder == "SELECT") add_select_room(g);
  if (folder == "ATTRACT") add_title_pictures(g);
  if (folder == "MOVIES/MOVIE8")
    for (RomTexture& t : place_pictures()) g.textures.push_back(std::move(t));
  return g;
}

} // namespace tvl::test::game_data
