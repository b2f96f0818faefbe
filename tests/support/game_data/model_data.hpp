// The object and texture groups of the generated data set: textures drawn in code, simple
// meshes for the tracks' scenery, the cars and the front-end screens.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/asset_rom_writer.hpp"
#include "support/game_data/track_data.hpp"

namespace tvl::test::game_data {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};
inline constexpr Rgba white{255, 255, 255, 255};

// A one-level texture of the picture (width x height texels, row 0 at the top), stored as
// ARGB 4444 when any texel is translucent, else RGB 565; 16-bit texels in the layout's byte order
// (layout 1 big-endian).
RomTexture picture_texture(std::string name, std::uint16_t width, std::uint16_t height, std::uint8_t mode,
                           const std::function<Rgba(int x, int y)>& texel);
RomTexture picture_texture(std::string name, std::uint16_t width, std::uint16_t height, std::uint8_t mode,
                           const std::vector<Rgba>& pixels);
RomTexture solid_texture(std::string name, Rgba colour, std::uint8_t mode);

// A white, unshaded vertex at p with texture coordinates (s, t) in 256ths of the texture.
RomVertex rom_vertex(game::Vec3 p, float s, float t);

// The model layout of a game: 1 for the older game, 2 for the newer.
std::uint8_t layout_of(int game);
// An object of one part, drawn at every distance.
RomObject single_part_object(std::string name, RomPart part, float radius);
// The index of the group's texture of that name; 0 when it has none.
std::uint16_t texture_index(const RomGroup& group, std::string_view name);
// Appends the vertices and triangles of one part to another.
void merge_parts(RomPart& into, const RomPart& from);

// A quad from four corners (in order around it) with texture coordinates spanning the texture.
RomPart quad_part(const game::Vec3 (&corners)[4], std::uint16_t texture, float s_max = 256.0f,
                  float t_max = 256.0f);
// A box between the two corners, each face textured whole.
RomPart box_part(game::Vec3 low, game::Vec3 high, std::uint16_t texture);

// The group of a track folder: its scenery models and textures. game 1 older (layout 1), 2
// newer (layout 2); track 0-based.
RomGroup track_group(const TrackShape& shape, bool mirrored, int game,
                     const std::vector<std::string>& models);

} // namespace tvl::test::game_data
