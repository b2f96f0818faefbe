// The front-end screens and movie clips of the generated data set.
#pragma once

#include <string_view>

#include "support/asset_rom_writer.hpp"

namespace tvl::test::game_data {

// game 1 older (layout 1), 2 newer (layout 2); folder as in the manifest ("STATIC", "HUD",
// "HISCORE/LANG2", ...).
RomGroup screen_group(int game, std::string_view folder);
// A movie clip's frames.
RomGroup movie_group(int game, int clip);

} // namespace tvl::test::game_data
