// The older game's race set-up: which cars race and who simulates them, their bodies and colours,
// the track's data files and asset groups, the car part models and race textures, and every car's
// records back at their race-start values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tvl::game {
class Runtime;
}

namespace tvl {
struct AssetFileRead;
struct LoadedAssetFile;
} // namespace tvl

namespace tvl::cgm {

// The screen asset set in use: 0 none, 1 "ATTRACT", 2 "HISCORE", 3 "HUD"; main thread.
extern std::int32_t screen_asset_set;

void build_race_car_list();
void reset_race_cars(game::Runtime& app);
// The attract's demo tracks start their sequence afresh (with a new random first track).
void reset_demo_track_sequence();
void setup_demo_race_entries(std::int32_t track);
std::string track_folder_path(std::int32_t track);
// Loads the track's road, paths, asset groups and world synchronously. A failed load, or a road,
// path or world file that cannot be read, is logged and gives false.
bool load_race_data_files(game::Runtime& app, std::int32_t track, bool with_hud);
// The same load with its asset groups and data files read on the upload thread. The first half
// prepares the scene's assets and lists the groups to request (the screen group "HUD" or
// "HISCORE", the eight cars' folders, the track folder and "REFLECT") and the track's road, path
// and world files. The second half, given the installed groups' loader numbers in that order and
// the files read, reads the road and paths, takes the car banks and the screen set, builds the
// world and initialises the race; a file missing or damaged is logged and gives false.
inline constexpr std::size_t race_data_group_count = 11;
bool begin_race_data_load(game::Runtime& app, std::int32_t track, bool with_hud,
                          std::vector<std::string>& groups, std::vector<AssetFileRead>& files);
bool finish_race_data_load(game::Runtime& app, std::int32_t track, bool with_hud,
                           const std::vector<int>& banks, std::vector<LoadedAssetFile>& files);
// A player's race reads its road, paths and world on the upload thread beside its groups too:
// race_data_files lists them for the request. take_race_data_files, given what was read, reads the
// road and paths (false, logged, when one is missing or damaged) and keeps the world for
// build_kept_race_world, which builds it and initialises the race once the loading screen is done
// (reading it from the folder when none was kept for that folder).
std::vector<AssetFileRead> race_data_files(const std::string& folder);
bool take_race_data_files(game::Runtime& app, const std::string& folder, std::vector<LoadedAssetFile>& files);
bool build_kept_race_world(game::Runtime& app, std::int32_t track, const std::string& folder);
// At the boot and when a race start is given up: a world kept for it is dropped.
void forget_kept_race_world();
std::vector<std::string> choose_race_cars();
// The eight cars' folders, every car in the colour of its index; draws the computer cars' bodies.
std::vector<std::string> list_race_car_sets();
bool load_race_car_sets(game::Runtime& app);
std::vector<std::string> list_car_select_sets(bool with_extra_colour);
void set_car_banks(const std::vector<std::int32_t>& banks);
// race: false for the car-select room (twelve cars, no shared race objects).
void init_race(bool race);
void resolve_car_models(bool race);
// The group number, negative on failure.
std::int32_t load_asset_set(game::Runtime& app, std::string_view name, bool unload_scene_first);
bool select_screen_assets(game::Runtime& app, std::int32_t set);
// An attract screen's asset set with any further groups it shows (a slideshow's pictures), read
// on the upload thread so that no frame waits for them. The first call queues them, "ATTRACT"
// unloading the scene first as select_screen_assets does, and gives loading; poll_screen_groups,
// each frame after, installs them once they are in and takes the set. The screen is then entered
// again, and this call gives the outcome once: ready, with the further groups' loader numbers in
// banks, or failed (logged). The set in use without further groups is ready at once; with
// reload_scene the scene is unloaded and the set read again whatever is in use (a slideshow's
// attract assets).
enum class ScreenGroupState { ready, loading, failed };
ScreenGroupState request_screen_groups(game::Runtime& app, std::int32_t set,
                                       const std::vector<std::string>& extra, std::vector<int>& banks,
                                       bool reload_scene = false);
// Whether the load came to an end in this call (its outcome waiting for the screen).
bool poll_screen_groups(game::Runtime& app);
bool screen_groups_loading();
// A screen left while its groups load: they are freed when they come, and an outcome nobody took
// is dropped.
void abandon_screen_groups(game::Runtime& app);
// At the boot: an earlier game's load was dropped with the game switch.
void forget_screen_groups();
void prepare_mode_assets(game::Runtime& app, std::int32_t phase);
void update_race_order();

} // namespace tvl::cgm
