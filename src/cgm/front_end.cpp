// The solo race's entries and its data read at once, for code that starts a race without the
// selection screens.
#include "cgm/front_end.hpp"

#include "app/application.hpp"
#include "assets/object_loader_registry.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/positional_sound.hpp"
#include "cgm/race_setup.hpp"
#include "cgm/race_state.hpp"
#include "cgm/track_objects.hpp"
#include "core/config.hpp"
#include "game/car_records.hpp"
#include "game/drone_paths.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/road_data.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>

namespace tvl::cgm {

namespace {

// Groups a solo race needs besides its cars; a missing one fails the load.
std::int32_t load_group(std::string_view name) {
  try {
    return load_asset_group(name, true);
  } catch (const std::exception& e) {
    spdlog::error("Cragmoor: cannot load the asset group \"{}\": {}", name, e.what());
    return -1;
  }
}

} // namespace

void setup_solo_race_entries(Application& app) {
  const auto track = static_cast<std::size_t>(std::clamp(game::current_track, 0, 6));
  const TrackSettings& settings = app.config->cgm_gameplay.tracks[track];
  if (game::chosen_car < 0 || game::chosen_car > 11) game::chosen_car = 0;
  game::race_entries = {};
  for (game::RaceEntry& e : game::race_entries) e.simulating_cabinet = 8;
  game::RaceEntry& player = game::race_entries[0];
  player.track = static_cast<std::uint8_t>(track);
  player.car_model = static_cast<std::uint8_t>(game::chosen_car);
  player.flags = game::race_entry_human;
  player.difficulty = static_cast<std::uint8_t>(std::min<int>(settings.difficulty, 7));
  player.laps = static_cast<std::uint8_t>(std::clamp<int>(settings.laps, 1, 99));
  player.markers = own_markers_option;
  game::solo_race = 1;
  game::demo_race = 0;
  game::viewed_car = 0;
}

bool load_solo_race_data(Application& app) {
  // The track's objects register themselves through their hooks as the world is built.
  install_track_object_types(app);
  screen_asset_set = 0;
  reset_positional_sounds();
  build_race_car_list();
  for (game::CarRaceRecord& r : game::car_race_records) r.body_node = -1;
  const std::string folder = track_folder_path(game::current_track);
  game::reset_node_pool();
  try {
    game::load_road_data(app.asset_store, folder);
    game::load_drone_paths(app.asset_store, folder);
  } catch (const std::exception& e) {
    spdlog::error("Cragmoor: cannot read the road of {}: {}", folder, e.what());
    game::reset_node_pool();
    return false;
  }
  if (!select_screen_assets(app, 3)) return false;
  std::vector<std::int32_t> banks;
  const std::vector<std::string> cars = choose_race_cars();
  for (std::size_t i = 0; i < cars.size(); ++i) {
    // Only the cars that race need their folders.
    if (game::car_sim_records[i].active == 0) {
      banks.push_back(-1);
      continue;
    }
    const std::int32_t group = load_group(cars[i]);
    if (group < 0) return false;
    banks.push_back(group);
  }
  set_car_banks(banks);
  return load_group(folder) >= 0 && load_group("REFLECT") >= 0;
}

} // namespace tvl::cgm
