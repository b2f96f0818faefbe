// Front-end screens and movie clips of the generated data set.
#include "support/game_data/screen_data.hpp"

#include <fmt/format.h>

#include "support/game_data/canvas.hpp"
#include "support/game_data/font_data.hpp"
#include "support/game_data/model_data.hpp"
#include "support/game_data/race_objects.hpp"
#include "support/game_data/text_pictures.hpp"

namespace tvl::test::game_data {

RomGroup screen_group(int game, std::string_view folder) {
  RomGroup g;
  g.mode = layout_of(game);
  const std::uint32_t seed =
      static_cast<std::uint32_t>(folder.size() * 37 + (folder.empty() ? 0 : folder[0]));
  g.textures.push_back(picture_texture("BACKDROP", 64, 64, g.mode, [&](int x, int y) {
    return Rgba{static_cast<std::uint8_t>(20 + y * 2), static_cast<std::uint8_t>(30 + (seed % 60)),
                static_cast<std::uint8_t>(80 + x)};
  }));
  // The newer game's untextured quads sample the third texture of its first group: white.
  if (game == 2 && folder == "STATIC")
    for (const char* name : {"SOLID1", "SOLID2"})
      g.textures.push_back(picture_texture(name, 8, 8, g.mode, [](int, int) { return Rgba{255, 255, 255}; }));
  const game::Vec3 quad[4] = {{-320, -240, 0}, {320, -240, 0}, {320, 240, 0}, {-320, 240, 0}};
  g.objects.push_back(single_part_object("BACKDROP", quad_part(quad, 0), 400.0f));
  // The fonts stay with the screens every part of the game keeps loaded; the sprites go with
  // the HUD and the front-end screens.
  if (folder == "STATIC" || folder == "HUD")
    for (RomTexture& t : font_textures(g.mode)) g.textures.push_back(std::move(t));
  if (folder == "STATIC") add_race_objects(g, game);
  if (folder == "HUD" || folder == "SELECT" || folder == "ATTRACT" || folder == "HISCORE")
    for (RomTexture& t : hud_sprite_textures(g.mode)) g.textures.push_back(std::move(t));
  // The japanese texts are pictures of the language's own screen groups.
  if (game == 2 && (folder == "SELECT/LANG5" || folder == "HISCORE/LANG5"))
    for (RomTexture& t : japanese_text_pictures(g.mode)) g.textures.push_back(std::move(t));
  return g;
}

// Each frame names its movie and frame over moving bars, so a screenshot tells which clip plays
// and that it plays.
RomGroup movie_group(int game, int clip) {
  RomGroup g;
  g.mode = layout_of(game);
  constexpr int size = 128;
  for (int frame = 0; frame < 4; ++frame) {
    Canvas c(size, size);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const bool bar = ((x + frame * 16) / 16) % 2 == 0;
        c.pixels[static_cast<std::size_t>(y * size + x)] =
            bar ? Rgba{static_cast<std::uint8_t>(clip * 7), 40, static_cast<std::uint8_t>(y * 2), 255}
                : Rgba{10, 10, 10, 255};
      }
    c.fill(8, 20, 112, 88, {0, 0, 0, 200});
    GlyphSource::instance().draw_text(c, fmt::format("MOVIE {:d}", clip), 12, 26, 104, 36,
                                      {255, 215, 90, 255});
    GlyphSource::instance().draw_text(c, fmt::format("{:d} / 4", frame + 1), 12, 68, 104, 32,
                                      {255, 255, 255, 255});
    g.textures.push_back(c.texture(fmt::format("M{:d}F{:02d}", clip, frame + 1), g.mode));
  }
  return g;
}

} // namespace tvl::test::game_data
