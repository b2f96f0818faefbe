// The front-end screens, movie clips and cars of the generated data set.
#pragma once

#include <string_view>

#include "support/asset_rom_writer.hpp"

namespace tvl::test::game_data {

// game 1 older (layout 1), 2 newer (layout 2); folder as in the manifest ("STATIC", "HUD",
// "HISCORE/LANG2", ...).
RomGroup screen_group(int game, std::string_view folder);
// A movie clip's frames.
RomGroup movie_group(int game, int clip);
// A car body in the colour, with its wheels; car and colour 0-based.
RomGroup car_group(int game, int car, int colour);

} // namespace tvl::test::game_data
