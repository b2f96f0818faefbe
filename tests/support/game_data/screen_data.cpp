// Front-end screens, movie clips and cars of the generated data set.
#include "support/game_data/screen_data.hpp"

#include <fmt/format.h>

#include <array>

#include "support/game_data/font_data.hpp"
#include "support/game_data/model_data.hpp"

namespace tvl::test::game_data {

namespace {

std::uint8_t mode_of(int game) { return static_cast<std::uint8_t>(game == 1 ? 1 : 2); }

RomObject single_part_object(std::string name, RomPart part, float radius) {
  RomObject object;
  object.name = std::move(name);
  object.radius = radius;
  part.switch_distance = 100000.0f;
  object.parts.push_back(std::move(part));
  return object;
}

// Paint colours in the order of the colour names (red, green, blue, purple, yellow, teal, black,
// orange, white).
constexpr std::array<Rgba, 9> paints = {{{200, 30, 30},
                                         {30, 160, 50},
                                         {40, 70, 200},
                                         {120, 50, 160},
                                         {230, 200, 40},
                                         {30, 160, 160},
                                         {25, 25, 25},
                                         {240, 130, 30},
                                         {235, 235, 235}}};

} // namespace

RomGroup screen_group(int game, std::string_view folder) {
  RomGroup g;
  g.mode = mode_of(game);
  const std::uint32_t seed =
      static_cast<std::uint32_t>(folder.size() * 37 + (folder.empty() ? 0 : folder[0]));
  g.textures.push_back(picture_texture("BACKDROP", 64, 64, g.mode, [&](int x, int y) {
    return Rgba{static_cast<std::uint8_t>(20 + y * 2), static_cast<std::uint8_t>(30 + (seed % 60)),
                static_cast<std::uint8_t>(80 + x)};
  }));
  const game::Vec3 quad[4] = {{-320, -240, 0}, {320, -240, 0}, {320, 240, 0}, {-320, 240, 0}};
  g.objects.push_back(single_part_object("BACKDROP", quad_part(quad, 0), 400.0f));
  // The fonts stay with the screens every part of the game keeps loaded; the sprites go with
  // the HUD and the front-end screens.
  if (folder == "STATIC" || folder == "HUD")
    for (RomTexture& t : font_textures(g.mode)) g.textures.push_back(std::move(t));
  if (folder == "HUD" || folder == "SELECT" || folder == "ATTRACT" || folder == "HISCORE")
    for (RomTexture& t : hud_sprite_textures(g.mode)) g.textures.push_back(std::move(t));
  return g;
}

RomGroup movie_group(int game, int clip) {
  RomGroup g;
  g.mode = mode_of(game);
  for (int frame = 0; frame < 4; ++frame)
    g.textures.push_back(
        picture_texture(fmt::format("M{:d}F{:02d}", clip, frame + 1), 64, 64, g.mode, [&](int x, int y) {
          const bool bar = ((x + frame * 16) / 16) % 2 == 0;
          return bar ? Rgba{static_cast<std::uint8_t>(clip * 7), 40, static_cast<std::uint8_t>(y * 4)}
                     : Rgba{10, 10, 10};
        }));
  return g;
}

RomGroup car_group(int game, int car, int colour) {
  RomGroup g;
  g.mode = mode_of(game);
  const Rgba paint = paints[static_cast<std::size_t>(colour) % paints.size()];
  g.textures.push_back(picture_texture("CARPAINT", 32, 32, g.mode, [&](int x, int y) {
    // A racing stripe whose width tells the cars apart.
    return (x >= 14 - car / 2 && x <= 17 + car / 2) && y % 8 < 6 ? Rgba{240, 240, 240} : paint;
  }));
  g.textures.push_back(solid_texture("TYRE", {20, 20, 20}, g.mode));
  // Scene axes: x across, y up, z forward.
  g.objects.push_back(
      single_part_object("CARBODY", box_part({-3.0f, 0.8f, -7.0f}, {3.0f, 3.5f, 7.0f}, 0), 8.0f));
  g.objects.push_back(
      single_part_object("WHEEL", box_part({-0.6f, -1.2f, -1.2f}, {0.6f, 1.2f, 1.2f}, 1), 2.0f));
  return g;
}

} // namespace tvl::test::game_data
