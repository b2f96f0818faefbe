// The older game's race set-up and race data.
#include "cgm/race_setup.hpp"

#include "cgm/game_boot.hpp"
#include "game/boot_reset.hpp"
#include "game/runtime.hpp"
#include "assets/asset_loader.hpp"
#include "assets/object_loader_registry.hpp"
#include "cgm/car_objects.hpp"
#include "cgm/car_sounds.hpp"
#include "cgm/catchup_factors.hpp"
#include "cgm/link_layer.hpp"
#include "cgm/positional_sound.hpp"
#include "cgm/race_route.hpp"
#include "cgm/car_effects.hpp"
#include "cgm/object_callbacks.hpp"
#include "cgm/race_effects.hpp"
#include "cgm/track_objects.hpp"
#include "cgm/race_state.hpp"
#include "cgm/road_surface.hpp"
#include "cgm/simulation_tick.hpp"
#include "cgm/sound_calls.hpp"
#include "cgm/world_objects.hpp"
#include "core/app_globals.hpp"
#include "core/asset_types.hpp"
#include "game/car_model.hpp"
#include "game/car_records.hpp"
#include "game/drone_control.hpp"
#include "game/drone_paths.hpp"
#include "game/link_node_address.hpp"
#include "game/race_grouping.hpp"
#include "game/race_route.hpp"
#include "game/race_state.hpp"
#include "game/random_numbers.hpp"
#include "game/road_data.hpp"
#include "game/world_data.hpp"
#include "game/skid_marks.hpp"
#include "game/surface_query.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <optional>
#include <cstring>
#include <exception>
#include <fmt/format.h>
#include <span>
#include <sstream>
#include <stdexcept>

namespace tvl::cgm {

using game::car_race_records;
using game::car_sim_records;

// The screen group now loaded: 1 for ATTRACT, 2 for HISCORE, 3 for HUD, 0 when none is counted on.
// select_screen_assets and request_screen_groups skip a load when the wanted set is already here,
// so code that drops the scene's groups must put it back to 0.
std::int32_t screen_asset_set = 0;
const game::BootValues race_setup_boot_values{boot_resets(), screen_asset_set};

namespace {

constexpr std::uint8_t not_a_drone = 8;
constexpr std::int16_t computer_car_handling_set = 1;
// Added to the cabinet's candidate number to start its demo message sequence: candidate 3 begins
// at 203.
constexpr std::uint32_t demo_link_sequence_base = 200;
constexpr std::size_t track_of_table(std::int32_t track) {
  return static_cast<std::size_t>(std::clamp<std::int32_t>(track, 0, game::track_table_size - 1));
}

// Set once the demo track counter has its first random value.
bool demo_track_picked = false;

// A group that cannot be read is logged and counts as a failed load.
std::int32_t load_group(std::string_view name) {
  // The exception stops here and becomes -1, so callers test for a negative result instead of
  // catching.
  try {
    return load_asset_group(name, true);
  } catch (const std::exception& e) {
    spdlog::error("Cragmoor: cannot load the asset group \"{}\": {}", name, e.what());
    return -1;
  }
}

bool is_human(const game::RaceEntry& e) { return (e.flags & game::race_entry_human) != 0; }

// Steps 2 to 4 of the race list for entry i: whether the car races, its kind and what a human
// entry asks of the race. Returns whether the car is active.
bool list_entry(std::size_t i, bool with_laps) {
  const game::RaceEntry& e = game::race_entries[i];
  game::CarSimRecord& sim = car_sim_records[i];
  game::CarRaceRecord& race = car_race_records[i];
  sim.driven_here = e.simulating_cabinet == 0 ? 1 : 0;
  sim.slot_kind = 0;
  // A slot is empty only when it has no human flag and its cabinet number is 8 or more. Entry 0 of
  // a demo (flags 0, cabinet 8) is dropped this way.
  const bool active = is_human(e) || e.simulating_cabinet < not_a_drone;
  sim.active = active ? 1 : 0;
  if (!active) return false;
  race.race_position = e.grid_position;
  // car_count is both the next free index and the total, so clear_lists must have zeroed it before
  // the first entry. Slots are visited in rising order, which leaves the list sorted by slot.
  game::race_car_list[game::car_count] = static_cast<std::uint16_t>(i);
  ++game::car_count;
  // The cabinet number decides before the human flag does: below 8 gives kind 1 (computer car),
  // and an active entry with 8 or more gives kind 2 (human).
  sim.slot_kind = e.simulating_cabinet < not_a_drone ? 1 : 2;
  sim.car_index = static_cast<std::int16_t>(i);
  if (sim.slot_kind == 2) {
    const std::size_t t = track_of_table(game::current_track);
    // The lowest request among the humans wins, starting from the 7 that clear_lists stores:
    // requests of 5 and 3 give 3, and a 9 counts as 7. Laps below work the same way from 99, with
    // a request of 0 counting as 1.
    game::track_difficulty[t] =
        std::min<std::uint8_t>(game::track_difficulty[t], std::min<std::uint8_t>(e.difficulty, 7));
    if (e.markers != 0) player_markers_shown = 1;
    if (with_laps) {
      const auto laps = static_cast<std::uint8_t>(std::clamp<int>(e.laps, 1, 99));
      game::track_laps[t] = std::min(game::track_laps[t], laps);
    }
  }
  return true;
}

// Splits race_car_list by kind, so it must run after list_entry has seen all slots. drone_car_list
// takes the computer cars of every cabinet, while local_drone_list takes just those whose physics
// run here.
void build_kind_lists() {
  game::human_car_list = {};
  game::drone_car_list = {};
  local_drone_count = 0;
  for (std::size_t k = 0; k < game::car_count; ++k) {
    const std::uint16_t i = game::race_car_list[k];
    const game::CarSimRecord& sim = car_sim_records[i];
    game::RaceCarList& list = sim.slot_kind == 2 ? game::human_car_list : game::drone_car_list;
    list.cars[static_cast<std::size_t>(list.count++)] = static_cast<std::int16_t>(i);
    if (sim.slot_kind == 2) continue;
    if (sim.driven_here != 0) local_drone_list[static_cast<std::size_t>(local_drone_count++)] = i;
  }
  game::human_car_count = game::human_car_list.count;
}

// The 7 and 99 are the upper ends from which list_entry takes its minimums; with no human entry
// they stay as they are. keep_laps leaves the laps of an earlier list in place.
void clear_lists(bool keep_laps) {
  game::car_count = 0;
  const std::size_t t = track_of_table(game::current_track);
  game::track_difficulty[t] = 7;
  if (!keep_laps) game::track_laps[t] = 99;
  player_markers_shown = 0;
}

} // namespace

void build_race_car_list() {
  clear_lists(false);
  for (std::size_t i = 0; i < game::race_car_count; ++i) list_entry(i, true);
  build_kind_lists();
}

// Rebuilds the records and lists from race_entries. The records are cleared before list_entry
// writes the kind and driven_here into them, and the second loop relies on those values. Laps are
// neither cleared nor merged again, so the track's lap count from before the call stands.
void reset_race_cars(game::Runtime&) {
  clear_lists(true);
  // Zero bytes throughout, padding included, as a fresh race starts.
  std::memset(static_cast<void*>(car_sim_records.data()), 0, sizeof(car_sim_records));
  for (game::CarRaceRecord& r : car_race_records) r = game::CarRaceRecord{};
  for (std::size_t i = 0; i < game::race_car_count; ++i) {
    game::CarSimRecord& sim = car_sim_records[i];
    sim.reset_countdown = -1;
    sim.catch_up_factor = 1.0f;
    sim.group_factor = 1.0f;
    sim.solid = 1;
    sim.car_number = static_cast<std::int16_t>(i);
    sim.crash_limit_input = 30000;
    sim.engine_switch_input = {1, 1};
    car_race_records[i].solid_copy = 1;
    list_entry(i, false);
  }
  build_kind_lists();
  for (std::size_t k = 0; k < game::car_count; ++k) {
    const std::uint16_t i = game::race_car_list[k];
    game::CarSimRecord& sim = car_sim_records[i];
    const game::RaceEntry& e = game::race_entries[i];
    if (sim.slot_kind == 1 && sim.driven_here != 0) {
      // The body is the car's model number; every computer car drives on handling set 1.
      sim.car_choice = std::min<std::int16_t>(e.car_model, 11);
      sim.car_model = computer_car_handling_set;
      sim.paint = 2;
      sim.automatic_input = 1;
      sim.snapshot_received = 1;
    }
    // This comes after the computer-car block on purpose: in a demo the viewed car is also a
    // computer car, and its choice then replaces the body, handling set and paint given above,
    // while automatic_input stays 1.
    if (i == game::viewed_car) {
      const auto choice = static_cast<std::int16_t>(std::clamp<int>(game::chosen_car, 0, 11));
      sim.car_choice = choice;
      sim.car_model = choice;
      sim.snapshot_received = 1;
      // Choices 1, 6 and 8 get paint 0 and the others 1, so the viewed car never keeps the
      // computer cars' paint 2.
      sim.paint = choice == 1 || choice == 6 || choice == 8 ? 0 : 1;
      player_car_kind = static_cast<std::uint16_t>(sim.paint);
      if (game::demo_race == 0) start_engine_sound();
    }
    // A demo race starts at its start segment (unknown yet: 0 until the route picks one).
    sim.last_checkpoint = game::demo_race != 0 ? demo_start_checkpoint : 0;
    sim.next_checkpoint = game::next_checkpoint_index(sim.last_checkpoint);
    if (i != 0 && sim.driven_here == 0) {
      // Another cabinet runs this car's physics; it only needs its wheel geometry here.
      const game::CarModel& model = car_models[static_cast<std::size_t>(e.car_model & 3)];
      for (std::size_t w = 0; w < 4; ++w) sim.wheel_offset[w] = model.wheel_offset[w];
    }
  }
  game::final_lap_notice = 0;
  // The row depends on local_drone_count, which build_kind_lists has just counted; step and cursor
  // go back to the start because they belong to the previous row.
  drone_schedule_row = drone_schedule_row_for(local_drone_count);
  drone_schedule_step = 0;
  drone_schedule_cursor = 0;
}

void reset_demo_track_sequence() {
  // Clearing the flag is what restarts the cycle: the next setup_demo_race_entries draws a new
  // random counter over the -2.
  demo_track_picked = false;
  demo_track_counter = -2;
}

void setup_demo_race_entries(std::int32_t track) {
  if (!demo_track_picked) {
    // One less than the draw is stored because the counter is raised before use: a draw of 4
    // stores 3, and the first request for the next track then yields 4.
    demo_track_counter = static_cast<std::int32_t>(game::random_uniform(7)) - 1;
    demo_track_picked = true;
  }
  // A track above 6 asks for the next one in the cycle, which wraps from 6 to 0. A track of 6 or
  // less is used directly and leaves the counter alone.
  if (track > 6) {
    demo_track_counter = demo_track_counter + 1 >= 7 ? 0 : demo_track_counter + 1;
    track = demo_track_counter;
  }
  game::current_track = std::clamp(track, 0, 6);
  game::race_entries = {};
  // No human flag and cabinet 8 make slot 0 inactive in list_entry, so a demo runs seven cars in
  // slots 1 to 7, on grid positions 0 to 6.
  game::race_entries[0].flags = 0;
  game::race_entries[0].simulating_cabinet = 8;
  for (std::size_t i = 1; i < 8; ++i) {
    game::RaceEntry& e = game::race_entries[i];
    e.grid_position = static_cast<std::uint8_t>(i - 1);
    e.track = static_cast<std::uint8_t>(game::current_track);
    e.flags = 0x3b;
    e.simulating_cabinet = 0;
  }
  // Each demo moves the view one car on within slots 1 to 7: 3 becomes 4, 7 becomes 1, and 0 also
  // becomes 1, so the empty slot 0 is never viewed.
  game::viewed_car = static_cast<std::uint16_t>(game::viewed_car % 7 + 1);
  // The demo starts at a new random point of the route.
  demo_start_node = -1;
  automatic_transmission = 1;
  game::solo_race = 1;
  game::catch_up_enabled = 1;
  // The demo's messages go out under this cabinet's own address and numbers.
  game::set_link_node_address(cabinet_numbers.candidate);
  game::link_sequence.store(demo_link_sequence_base + cabinet_numbers.candidate);
}

// Also sets race_mirrored as a side effect, so calling it is more than a lookup. Game mode 0 is
// never mirrored; otherwise the low bit of mirror_track decides. Track 2 gives TRACKS/TRACK3, or
// TRACKS/MIRROR3 when mirrored.
std::string track_folder_path(std::int32_t track) {
  race_mirrored = game::game_mode != 0 ? static_cast<std::uint8_t>(mirror_track & 1) : 0;
  const int n = std::clamp(track, 0, 6) + 1;
  return race_mirrored != 0 ? fmt::format("TRACKS/MIRROR{:d}", n) : fmt::format("TRACKS/TRACK{:d}", n);
}

namespace {

// One step of setting a race's data up: a damaged road, path or world file must not end the
// program, the race is just not run (the error logged, the nodes read so far dropped).
template <class Step>
bool race_data_step(const std::string& folder, Step&& step) {
  // The step's return value is not looked at, so a step must throw to report a failure. Only the
  // node pool is undone; other state the step changed before throwing remains.
  try {
    step();
  } catch (const std::exception& e) {
    spdlog::error("Cragmoor: cannot load the race data of {}: {}", folder, e.what());
    game::reset_node_pool();
    return false;
  }
  return true;
}

// The race's road and computer-car paths, read before its groups.
bool read_race_road(game::Runtime& app, const std::string& folder) {
  // The pool is emptied before the road and paths are read, so no nodes of the previous track mix
  // with the new ones.
  if (!race_data_step(folder, [&] {
        prepare_mode_assets(app, game::demo_race != 0 ? 4 : 5);
        game::reset_node_pool();
        game::load_road_data(app.asset_store, folder);
        game::load_drone_paths(app.asset_store, folder);
      }))
    return false;
  if (game::demo_race == 0) play_sound_call(0x80D3);
  return true;
}

// The road, paths and world of the race, read by the upload thread beside its groups.
enum RaceDataFile : std::size_t { road_file, paths_file, world_file, race_data_file_count };

// The race's world, once its groups are in.
bool build_race_world(game::Runtime& app, std::int32_t track, const std::string& folder) {
  // init_race looks the car models up through car_banks, so the race's groups must be loaded and
  // their banks stored before this runs. The route comes last because it needs the road and paths
  // already read.
  return race_data_step(folder, [&] {
    load_worlds_cgm(app.asset_store, track, folder);
    init_race(true);
    setup_track_route();
  });
}

// The same from the world file the upload thread read.
bool build_race_world(game::Runtime& app, std::int32_t track, const std::string& folder,
                      const LoadedAssetFile& world) {
  return race_data_step(folder, [&] {
    // The missing file is noted with the store, then thrown so that race_data_step logs it and the
    // caller gets false like for a damaged file.
    if (!world.found) {
      app.asset_store.note_missing_file(world.name);
      throw std::runtime_error(fmt::format("no worlds.rom in \"{}\"", folder));
    }
    load_worlds_cgm(std::span(reinterpret_cast<const std::uint8_t*>(world.bytes.data()), world.bytes.size()),
                    world.size, track);
    init_race(true);
    setup_track_route();
  });
}

// A player's race: the world file read with its groups, kept until the loading screen is done.
struct KeptRaceWorld {
  std::string folder;
  LoadedAssetFile world;
};
// Filled by take_race_data_files and used up by build_kept_race_world; empty at other times. The
// folder is kept with the bytes so that a world is not built for another track.
std::optional<KeptRaceWorld> kept_race_world;
const game::BootValues kept_race_world_boot_values{boot_resets(), kept_race_world};

} // namespace

std::vector<AssetFileRead> race_data_files(const std::string& folder) {
  // The order must match RaceDataFile, since the loaded files are picked out by that index. Each
  // entry carries the size limit for its file.
  return {{folder + "/roaddat.rom", game::road_file_limit},
          {folder + "/dpath.rom", game::drone_path_file_size},
          {folder + "/worlds.rom", game::world_data_capacity}};
}

namespace {

// The road and paths from the files the upload thread read.
bool read_race_road_files(game::Runtime& app, const std::string& folder,
                          std::vector<LoadedAssetFile>& files) {
  // Files are indexed by RaceDataFile below and by the callers, so a short list is refused before
  // anything is read from it.
  if (files.size() != race_data_file_count) {
    spdlog::error("Cragmoor: the race files of {} were not all read", folder);
    return false;
  }
  return race_data_step(folder, [&] {
    for (const RaceDataFile f : {road_file, paths_file}) {
      LoadedAssetFile& file = files[f];
      read_data_file(app.asset_store, file.name, [&] {
        std::istringstream in = loaded_file_stream(app.asset_store, file);
        if (f == road_file) {
          game::read_road_data(in, active_game.load());
        } else {
          game::read_drone_paths(in);
        }
      });
    }
  });
}

} // namespace

bool take_race_data_files(game::Runtime& app, const std::string& folder,
                          std::vector<LoadedAssetFile>& files) {
  // Any earlier world is dropped first, so a failed read leaves nothing kept. On success the
  // world's bytes are moved out of files, and the caller must not use that entry again.
  kept_race_world.reset();
  if (!read_race_road_files(app, folder, files)) return false;
  kept_race_world = KeptRaceWorld{folder, std::move(files[world_file])};
  return true;
}

bool build_kept_race_world(game::Runtime& app, std::int32_t track, const std::string& folder) {
  // Without a matching world, for example one kept for TRACKS/TRACK3 when TRACKS/MIRROR3 is asked
  // for, the stale one is dropped and the file is read from the store instead.
  if (!kept_race_world || kept_race_world->folder != folder) {
    kept_race_world.reset();
    return build_race_world(app, track, folder);
  }
  // Moved to a local so the bytes live through the build and are freed on return whatever the
  // outcome; a second call therefore reads from the store.
  const KeptRaceWorld kept = std::move(*kept_race_world);
  kept_race_world.reset();
  return build_race_world(app, track, folder, kept.world);
}

void forget_kept_race_world() { kept_race_world.reset(); }

bool load_race_data_files(game::Runtime& app, std::int32_t track, bool with_hud) {
  const std::string folder = track_folder_path(track);
  if (!read_race_road(app, folder)) return false;
  // read_race_road has just zeroed screen_asset_set through prepare_mode_assets, so this really
  // loads the group even if the same set was in use before.
  if (with_hud ? !select_screen_assets(app, 3) : !select_screen_assets(app, 2)) return false;
  if (!load_race_car_sets(app)) return false;
  if (load_group(folder) < 0 || load_group("REFLECT") < 0) return false;
  return build_race_world(app, track, folder);
}

bool begin_race_data_load(game::Runtime& app, std::int32_t track, bool with_hud,
                          std::vector<std::string>& groups, std::vector<AssetFileRead>& files) {
  const std::string folder = track_folder_path(track);
  if (!race_data_step(folder, [&] {
        prepare_mode_assets(app, game::demo_race != 0 ? 4 : 5);
        game::reset_node_pool();
      }))
    return false;
  if (game::demo_race == 0) play_sound_call(0x80D3);
  // The order is a contract with finish_race_data_load: the screen group first, then one group per
  // car in slot order, then the track and REFLECT.
  groups.clear();
  groups.emplace_back(with_hud ? "HUD" : "HISCORE");
  for (std::string& car : list_race_car_sets()) groups.push_back(std::move(car));
  groups.push_back(folder);
  groups.emplace_back("REFLECT");
  files = race_data_files(folder);
  return true;
}

bool finish_race_data_load(game::Runtime& app, std::int32_t track, bool with_hud,
                           const std::vector<int>& banks, std::vector<LoadedAssetFile>& files) {
  // The folder is worked out again from track and the current mirror state, so track and with_hud
  // must be those given to begin_race_data_load.
  const std::string folder = track_folder_path(track);
  if (banks.size() != race_data_group_count) {
    spdlog::error("Cragmoor: the race groups of {} did not all load", folder);
    return false;
  }
  if (!read_race_road_files(app, folder, files)) return false;
  screen_asset_set = with_hud ? 3 : 2;
  // Bank 0 is the screen group, so car i is at 1 + i: car 3 takes banks[4]. This must precede
  // build_race_world, whose init_race reads car_banks.
  for (std::size_t i = 0; i < game::race_car_count && i < car_banks.size(); ++i) car_banks[i] = banks[1 + i];
  return build_race_world(app, track, folder, files[world_file]);
}

namespace {

// The computer cars' bodies at random from the generator seeded by the first human's cabinet,
// so every linked cabinet draws the same; stored back into their entries.
void draw_computer_bodies() {
  // Every cabinet seeds from the join stamp the first human's cabinet announced in its status
  // beacons; a race without a human (an attract demo) keeps drawing from where the generator stands.
  for (std::size_t i = 0; i < game::race_car_count && i < cabinet_table_size; ++i) {
    if (!is_human(game::race_entries[i])) continue;
    game::seed_random(static_cast<std::uint32_t>(cabinet_table[i].record.join_stamp));
    break;
  }
  // Only slots without a human draw a number, in slot order, so cabinets agree only if they hold
  // the same human entries. With a human the seed is set anew on each call and repeats the same
  // bodies; without one, each call draws different ones.
  for (std::size_t i = 0; i < game::race_car_count; ++i) {
    game::RaceEntry& e = game::race_entries[i];
    if (!is_human(e)) {
      // The fraction is cut off, so 7.9 gives body 7; the limit of 11 covers a draw that reaches
      // 12.
      const auto body = static_cast<std::int32_t>(game::random_float(12.0f));
      e.car_model = static_cast<std::uint8_t>(std::min(body, 11));
    }
    e.car_model = std::min<std::uint8_t>(e.car_model, 11);
  }
}

} // namespace

std::vector<std::string> choose_race_cars() {
  draw_computer_bodies();
  std::vector<std::string> folders;
  for (std::size_t i = 0; i < game::race_car_count; ++i) {
    // Slot 0 takes the player's colour and the slot normally wearing it takes 0 in exchange, so no
    // two cars match: with colour 3, slot 0 gets 3 and slot 3 gets 0.
    std::int8_t colour = static_cast<std::int8_t>(i);
    if (i == 0) {
      colour = static_cast<std::int8_t>(std::min<std::uint8_t>(car_colour, 8));
    } else if (i == car_colour) {
      colour = 0;
    }
    folders.push_back(car_model_folder(game::race_entries[i].car_model, colour));
  }
  return folders;
}

// Colours here are simply the slot numbers. The call redraws the computer bodies in race_entries,
// so in a race without a human the list must be kept, not asked for twice.
std::vector<std::string> list_race_car_sets() {
  draw_computer_bodies();
  std::vector<std::string> folders;
  for (std::size_t i = 0; i < game::race_car_count; ++i)
    folders.push_back(car_model_folder(game::race_entries[i].car_model, static_cast<std::int8_t>(i)));
  return folders;
}

bool load_race_car_sets(game::Runtime&) {
  const std::vector<std::string> folders = list_race_car_sets();
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const std::int32_t group = load_group(folders[i]);
    // Banks of the cars before the failing one are already replaced, so after false the table is a
    // mix and must not be used for a race.
    if (group < 0) return false;
    car_banks[i] = group;
  }
  return true;
}

std::vector<std::string> list_car_select_sets(bool with_extra_colour) {
  std::vector<std::string> folders;
  // The body is the outer loop, so a folder's index is body times the colour count plus colour:
  // body 2, colour 3 is 19 with eight colours and 21 with nine.
  for (std::uint8_t body = 0; body < 12; ++body) {
    for (std::int8_t colour = 0; colour < (with_extra_colour ? 9 : 8); ++colour) {
      folders.push_back(car_model_folder(body, colour));
    }
  }
  return folders;
}

void set_car_banks(const std::vector<std::int32_t>& banks) {
  // Copies as many banks as both sides hold; slots past the end of a short list keep their old
  // bank.
  for (std::size_t i = 0; i < car_banks.size() && i < banks.size(); ++i) car_banks[i] = banks[i];
}

void resolve_car_models(bool race) {
  const std::size_t cars = race ? game::race_car_count : car_object_slots;
  for (std::size_t car = 0; car < cars; ++car) {
    const std::int32_t bank = car < car_banks.size() ? car_banks[car] : -1;
    for (std::size_t part = 0; part < car_part_count; ++part) {
      AssetHandle& out = car_model_handles[car * car_part_count + part];
      // Cleared before the lookup so that a car without a bank, or without this part, does not
      // keep a handle from the previous scene.
      out = no_asset;
      if (bank < 0) continue;
      try {
        find_object_model(out, fmt::format("TEMP{}", car_part_names[part]), bank, bank, 2);
      } catch (const std::exception& e) {
        // A car folder without one of its parts draws the car without it.
        spdlog::warn("Cragmoor: car {} lacks a part: {}", car, e.what());
        out = no_asset;
      }
    }
  }
  for (std::size_t k = 0; k < shared_object_count; ++k) {
    AssetHandle& out = car_model_handles[shared_object_base + k];
    out = no_asset;
    // Outside a race the shared handles are cleared and stay empty.
    if (race) find_object_handle(out, shared_object_names[k]);
  }
  if (race) refresh_track_object_models();
}

void init_race(bool race) {
  resolve_car_models(race);
  init_effect_nodes();
  if (race) restart_looping_track_objects();
  game::reset_skid_marks();
  for (CarObjects& o : car_objects) o = {};
  for (std::size_t k = 0; k < race_texture_count; ++k)
    get_texture_handle(race_textures[k], race_texture_names[k]);
  // The camera-sway word lives with the shared camera and clears with it.
}

std::int32_t load_asset_set(game::Runtime& app, std::string_view name, bool unload_scene_first) {
  // The unload comes before the load, so a failure leaves the old scene's groups gone.
  // screen_asset_set is not touched here; the caller records it.
  if (unload_scene_first) unload_scene_asset_groups(app, nullptr, 0);
  return load_group(name);
}

bool select_screen_assets(game::Runtime& app, std::int32_t set) {
  if (set == screen_asset_set) return true;
  // ATTRACT replaces the scene's groups, while HISCORE and HUD are added beside them. An unknown
  // set counts as success and changes nothing.
  switch (set) {
    case 1:
      if (load_asset_set(app, "ATTRACT", true) < 0) return false;
      break;
    case 2:
      if (load_asset_set(app, "HISCORE", false) < 0) return false;
      break;
    case 3:
      if (load_asset_set(app, "HUD", false) < 0) return false;
      break;
    default: return true;
  }
  screen_asset_set = set;
  return true;
}

namespace {

constexpr std::array<std::string_view, 4> screen_set_groups = {"", "ATTRACT", "HISCORE", "HUD"};

// The attract screen's group load in progress, or its outcome until the screen takes it; main
// thread.
struct ScreenGroupLoad {
  // At 0 or above a load is running; at -1 the load is idle, or finished if outcome is set.
  std::int32_t request = -1;
  std::int32_t set = 0;
  // Whether the request's first group is the set's own.
  bool with_set_group = false;
  // Set when the load has ended and the screen has not taken the outcome yet.
  std::optional<ScreenGroupState> outcome;
  // Banks of the extra groups alone, in the order they were asked for.
  std::vector<int> banks;
};
ScreenGroupLoad screen_group_load;
const game::BootValues screen_group_load_boot_values{boot_resets(), screen_group_load};

} // namespace

ScreenGroupState request_screen_groups(game::Runtime& app, std::int32_t set,
                                       const std::vector<std::string>& extra, std::vector<int>& banks,
                                       bool reload_scene) {
  ScreenGroupLoad& load = screen_group_load;
  // Meant to be called again until it stops returning loading. A finished outcome goes to the next
  // caller without comparing set or extra, so a screen that changes its mind must call
  // abandon_screen_groups first.
  if (load.outcome) {
    const ScreenGroupState outcome = *load.outcome;
    banks = std::move(load.banks);
    load = {};
    return outcome;
  }
  if (load.request >= 0) return ScreenGroupState::loading;
  banks.clear();
  // Forgetting the current set forces its group to be loaded again even if it is the one asked
  // for.
  if (reload_scene) screen_asset_set = 0;
  const bool with_set_group = set != screen_asset_set && set >= 1 && set <= 3;
  if (!with_set_group && extra.empty()) return ScreenGroupState::ready;
  std::vector<std::string> groups;
  if (with_set_group) {
    // ATTRACT unloads the scene at once, before its own load is queued, so the set is zeroed here
    // and stays 0 if that load fails.
    if (set == 1) {
      unload_scene_asset_groups(app, nullptr, 0);
      screen_asset_set = 0;
    }
    groups.emplace_back(screen_set_groups[static_cast<std::size_t>(set)]);
  }
  groups.insert(groups.end(), extra.begin(), extra.end());
  load.set = set;
  load.with_set_group = with_set_group;
  load.request = app.asset_loader.queue_request(std::move(groups), asset_load_textures | asset_load_models);
  return ScreenGroupState::loading;
}

bool poll_screen_groups(game::Runtime& app) {
  ScreenGroupLoad& load = screen_group_load;
  if (load.request < 0 || !app.asset_loader.is_request_done(load.request)) return false;
  std::unique_ptr<AssetLoadResult> result = app.asset_loader.take_result(load.request);
  // Cleared on both paths, since the result can be taken once and a request left here would keep
  // request_screen_groups at loading.
  load.request = -1;
  if (!result || result->failed()) {
    spdlog::error("Cragmoor: cannot load the screen's asset groups: {}",
                  result ? result->error : "no result");
    load.outcome = ScreenGroupState::failed;
    return true;
  }
  std::vector<int> banks = install_loaded_asset_groups(*result);
  // The set's own group was queued first, so its bank is removed to line the rest up with extra:
  // HUD with two extra groups yields three banks, of which the last two are handed on.
  if (load.with_set_group && !banks.empty()) {
    screen_asset_set = load.set;
    banks.erase(banks.begin());
  }
  load.banks = std::move(banks);
  load.outcome = ScreenGroupState::ready;
  return true;
}

bool screen_groups_loading() { return screen_group_load.request >= 0; }

void abandon_screen_groups(game::Runtime& app) {
  // The loader is told only while a request is running; a finished outcome not yet taken is simply
  // dropped with the reset below.
  if (screen_group_load.request >= 0) app.asset_loader.abandon_request(screen_group_load.request);
  screen_group_load = {};
}

// Unlike abandon_screen_groups this does not tell the loader, so a request still queued there
// stays with it.
void forget_screen_groups() { screen_group_load = {}; }

void prepare_mode_assets(game::Runtime& app, std::int32_t phase) {
  switch (phase) {
    case 0:
      // At the boot, which has just cleared the render state: only the groups go.
      clear_object_loaders(app);
      object_loader_registry().object_handler_table.clear();
      for (const char* group : {"STATIC", "MOVIES/MOVIE7", "MOVIES/MOVIE8"}) load_group(group);
      // Placed between the loads so that ATTRACT, unlike the three groups above, is not yet in
      // when the resident ones are marked.
      mark_resident_asset_groups();
      load_group("ATTRACT");
      screen_asset_set = 0;
      break;
    // The loading screen's letters ("LANG/LANG7") come with it, read on the upload thread.
    case 1:
      unload_scene_asset_groups(app, nullptr, 0);
      screen_asset_set = 0;
      break;
    case 2:
      install_track_object_types(app);
      screen_asset_set = 0;
      break;
    case 4:
      install_track_object_types(app);
      screen_asset_set = 0;
      break;
    case 5: screen_asset_set = 0; break;
    case 6:
      // Zeroed first and raised to 1 only after the load succeeds, so a failure lets a later
      // select_screen_assets try again.
      screen_asset_set = 0;
      if (load_asset_set(app, "ATTRACT", true) >= 0) screen_asset_set = 1;
      break;
    default: break;
  }
}

void update_race_order() {
  if (game::catch_up_enabled != 0) {
    update_catchup_factors();
  } else {
    // With catch-up off the factors are reset on each call, so values from a time when it was on
    // do not linger.
    game::reset_catchup_factors();
  }
  game::assign_drone_targets();
}

} // namespace tvl::cgm
