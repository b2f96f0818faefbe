// The older game's race set-up: which cars race and who simulates them, their bodies and colours,
// the track's data files and asset groups, the car part models and race textures, and every car's
// records back at their race-start values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tvl {
class Application;
}

namespace tvl::cgm {

// The screen asset set in use: 0 none, 1 "ATTRACT", 2 "HISCORE", 3 "HUD"; main thread.
extern std::int32_t screen_asset_set;

void build_race_car_list();
void reset_race_cars(Application& app);
// The attract's demo tracks start their sequence afresh (with a new random first track).
void reset_demo_track_sequence();
void setup_demo_race_entries(std::int32_t track);
std::string track_folder_path(std::int32_t track);
// Loads the track's road, paths, asset groups and world synchronously. A failed load, or a road,
// path or world file that cannot be read, is logged and gives false.
bool load_race_data_files(Application& app, std::int32_t track, bool with_hud);
// The same load with its asset groups read on the upload thread. The first half prepares the
// scene's assets and reads the road and paths (false when they cannot be read), and lists the
// groups to request: the screen group ("HUD" or "HISCORE"), the eight cars' folders, the track
// folder and "REFLECT". The second half, given the installed groups' loader numbers in that
// order, takes the car banks and the screen set, reads the world and initialises the race.
inline constexpr std::size_t race_data_group_count = 11;
bool begin_race_data_load(Application& app, std::int32_t track, bool with_hud,
                          std::vector<std::string>& groups);
bool finish_race_data_load(Application& app, std::int32_t track, bool with_hud,
                           const std::vector<int>& banks);
std::vector<std::string> choose_race_cars();
// The eight cars' folders, every car in the colour of its index; draws the computer cars' bodies.
std::vector<std::string> list_race_car_sets();
bool load_race_car_sets(Application& app);
std::vector<std::string> list_car_select_sets(bool with_extra_colour);
void set_car_banks(const std::vector<std::int32_t>& banks);
// race: false for the car-select room (twelve cars, no shared race objects).
void init_race(bool race);
void resolve_car_models(bool race);
// The group number, negative on failure.
std::int32_t load_asset_set(Application& app, std::string_view name, bool unload_scene_first);
bool select_screen_assets(Application& app, std::int32_t set);
void prepare_mode_assets(Application& app, std::int32_t phase);
void update_race_order();

} // namespace tvl::cgm
