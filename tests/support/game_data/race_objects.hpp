// The cars and the race's shared objects of the generated data set: car bodies with their
// wheels, windows and the three damage levels of each panel, and the wreck, markers, effects and
// track-side objects both games resolve by name at race set-up, with the race's textures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/asset_rom_writer.hpp"

namespace tvl::test::game_data {

// A car's group: game 1 the older game's part models ("TEMPFRAME1", "TEMPWHEEL0", ... the D0, D1
// and D2 forms of each panel) with 27 textures, game 2 the newer game's ("CARBODY", "WHEEL",
// "WBLUR", "BRAKE" (the brake lights), the close-up body four objects after the body, "HOOD" and
// the wing and vane of car_dobs_rom). car and colour 0-based.
RomGroup car_group(int game, int car, int colour);

// The newer game's car dobs, hung on the body by the car folder's dobs.rom: a rear wing, model
// car_wing_model, and a vane turning on the roof (half a turn a second), model car_vane_model.
inline constexpr const char* car_wing_model = "REARWING";
inline constexpr const char* car_vane_model = "ROOFVANE";
std::vector<std::uint8_t> car_dobs_rom();

// The shared objects and textures the game's race looks up by name, added to a group.
void add_race_objects(RomGroup& group, int game);

// The names add_race_objects adds, objects then textures.
std::vector<std::string> race_object_names(int game);
std::vector<std::string> race_texture_names(int game);
// The newer game's particle textures, which add_race_objects adds after the race textures.
std::vector<std::string> particle_texture_names();

} // namespace tvl::test::game_data
