// The older game's front-end data: the car-select room's models and signs, the loading screen's
// logo letters, the attract sequence's title pictures and slideshow frames, the race-over place
// pictures, and the track-select and car-select panels' pictures.
#pragma once

#include <string_view>

#include "support/asset_rom_writer.hpp"

namespace tvl::test::game_data {

// The group of one of the older game's screen folders, as its manifest names it ("STATIC",
// "SELECT", "ATTRACT", "MOVIES/MOVIE1", ...).
RomGroup cgm_screen_group(std::string_view folder);

// The number of frames of an older slideshow folder ("MOVIES/MOVIE1" .. "MOVIES/MOVIE5"); 0 for
// any other folder.
int cgm_slideshow_frames(std::string_view folder);

} // namespace tvl::test::game_data
