// The font and HUD sprite textures of the generated data set: every bitmap font, sprite font and
// digit font the games draw text with, laid out cell for cell as the games' font tables read
// them, with glyphs drawn from the interface font the program embeds; and labelled sprites for
// the HUDs and front ends.
#pragma once

#include <string>
#include <vector>

#include "support/asset_rom_writer.hpp"

namespace tvl::test::game_data {

// All bitmap, sprite and digit font textures, in the layout (1 older, 2 newer).
std::vector<RomTexture> font_textures(std::uint8_t mode);

// A panel with the text written across it, sized to the text.
RomTexture label_texture(std::string name, const std::string& text, std::uint8_t mode);

// The HUD and front-end sprites both games look up by name, each labelled with its name.
std::vector<RomTexture> hud_sprite_textures(std::uint8_t mode);

} // namespace tvl::test::game_data
