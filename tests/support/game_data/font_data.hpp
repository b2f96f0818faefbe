// The font and HUD sprite textures of the generated data set: every bitmap font, sprite font and
// digit font the games draw text with, laid out cell for cell as the games' font tables read
// them, with glyphs drawn from the interface font the program embeds; and labelled sprites for
// the HUDs and front ends.
#pragma once

#include <string>
#include <vector>

#include "support/asset_rom_writer.hpp"

namespace tvl::test::game_data {

// Where the lamp lies in a newer-game cabinet button's 64 x 32 picture (texels from the top left):
// the front end stands the buttons in a close diagonal row with their labels beside them, so
// each lamp keeps to the upper middle of its picture and leaves the rest clear.
struct PictureRect {
  int x = 0, y = 0, width = 0, height = 0;
};
inline constexpr PictureRect cabinet_button_lamp{10, 3, 44, 15};
inline constexpr int cabinet_button_picture_width = 64;
inline constexpr int cabinet_button_picture_height = 32;

// All bitmap, sprite and digit font textures, in the layout (1 older, 2 newer).
std::vector<RomTexture> font_textures(std::uint8_t mode);

// A panel with the text written across it, sized to the text.
RomTexture label_texture(std::string name, const std::string& text, std::uint8_t mode);

// The HUD and front-end sprites both games look up by name, each labelled with its name.
std::vector<RomTexture> hud_sprite_textures(std::uint8_t mode);

} // namespace tvl::test::game_data
