// The newer game's car models, liveries, texture sets and car objects.
#include "neov/car_models.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "assets/object_loader_registry.hpp"
#include "core/asset_types.hpp"
#include "core/settings_records.hpp"
#include "game/car_records.hpp"
#include "game/draw_list_registry.hpp"
#include "game/object_tree.hpp"
#include "game/race_state.hpp"
#include "game/random_numbers.hpp"
#include "neov/car_effects.hpp"
#include "neov/car_part_effects.hpp"
#include "neov/car_ticks.hpp"
#include "neov/dob_loader.hpp"
#include "neov/dob_scene.hpp"
#include "neov/dob_spawn.hpp"
#include "neov/game_modes.hpp"
#include "neov/ghost_record.hpp"
#include "neov/profile_race_stats.hpp"
#include "neov/race_camera.hpp"
#include "neov/race_finish.hpp"
#include "neov/select_wheel.hpp"
#include "neov/tyre_smoke.hpp"
#include "neov/world_objects.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace tvl::neov {

// Takes a race from its driver table to cars in the object tree. Models and liveries are settled
// first, then turned into a short list of texture set names, and once those sets are loaded their
// loader indices become the banks from which part models are looked up. Object creation hangs
// wheels, brake light and effect objects under one body node per car, and later calls swap models,
// show or hide branches and tint the moving parts through the node numbers kept in the table. The
// order matters: seed, list and load, prepare, create, then the per-frame updates.
std::array<std::int8_t, 16> car_choices{};
// Negative means not drawn yet. The first draw for a car is kept here, so asking again gives the
// same model without using up another random number.
std::array<std::int8_t, 8> random_car_models{};
std::array<std::int32_t, car_model_count> livery_counters{};
std::int8_t chosen_livery = 0;
std::uint8_t drone_liveries_from_profile = 0;
// Loader index of each car's texture set, -1 for none. It is a copy taken by prepare_race_models,
// so car_part_model compares it with the registry again before trusting a handle.
std::array<std::int32_t, 8> car_texture_bank{-1, -1, -1, -1, -1, -1, -1, -1};
std::array<std::string, 8> car_texture_set_name{};
std::array<std::int32_t, 9> ghost_texture_bank{-1, -1, -1, -1, -1, -1, -1, -1, -1};
std::array<std::string, 9> ghost_texture_set_name{};
// Node numbers by car and part. Zero marks an empty entry, which works because node_valid rejects
// node 0.
std::array<std::array<std::int32_t, car_object_count>, 12> car_object_table{};
std::array<std::array<std::int32_t, 2>, 8> car_root_objects{
    {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}}};
std::array<std::uint8_t, 8> car_effect_toggle{};
std::array<std::array<std::uint8_t, 2>, 8> car_chain_tints{};

namespace {

constexpr std::uint32_t body_world_flags = 0x8080000u;
constexpr std::uint32_t body_tree_flag = 0x200000u;
constexpr std::uint8_t body_marker = 252;
constexpr std::int32_t ghost_translucency = 79;
// Body-local wheel hubs, front left, front right, rear left, rear right.
constexpr std::array<game::Vec3, 4> wheel_offsets = {
    {{-2.75f, 0.8f, 3.925f}, {2.75f, 0.8f, 3.925f}, {-2.75f, 0.8f, -3.925f}, {2.75f, 0.8f, -3.925f}}};
// Engine sound kind by car model: the player's car, then every other car.
constexpr std::array<std::int32_t, 11> player_engine_kinds = {2, 3, 4, 5, 6, 7, 8, 5, 6, 8, 8};
constexpr std::array<std::int32_t, 11> other_engine_kinds = {9, 9, 11, 9, 9, 9, 10, 10, 9, 10, 10};

bool is_human(std::size_t car) {
  const std::uint8_t d = race_slot_table[car].driver;
  return d >= driver_human && d != driver_empty;
}

// The cabinet slot of a human car on the link.
std::size_t link_slot_of(std::size_t car) { return (race_slot_table[car].driver - driver_human) & 7u; }

// The car model and livery a human brings: this cabinet's choice; the other cabinets' choices
// come over the link, which gives none while this cabinet races alone.
std::int32_t human_model(std::size_t car) {
  return link_slot_of(car) == 0 ? std::clamp<std::int32_t>(game::chosen_car, 0, car_model_count - 1) : 0;
}
std::int32_t human_livery(std::size_t car) {
  return link_slot_of(car) == 0 ? std::clamp<std::int32_t>(chosen_livery, 0, livery_count - 1) : 0;
}

bool race_has_drones() {
  for (std::size_t c = 0; c < game::race_car_count; ++c)
    if (race_slot_table[c].driver == driver_local_drone) return true;
  return false;
}

// The texture sets listed by the last list_car_texture_sets.
std::vector<std::string> listed_sets;

const game::BootValues car_models_boot_values{
    boot_resets(),          car_choices,          random_car_models,
    livery_counters,        chosen_livery,        drone_liveries_from_profile,
    car_texture_bank,       car_texture_set_name, ghost_texture_bank,
    ghost_texture_set_name, car_object_table,     car_root_objects,
    car_effect_toggle,      car_chain_tints,      listed_sets};

game::ObjectTree& tree() { return game::object_tree; }

// Rejects both empty marks in use, 0 in the object table and -1 in body_node and the root objects,
// as well as numbers past the end of the tree. It is a range test only and does not tell whether
// the node still belongs to the car.
bool node_valid(std::int32_t node) { return node > 0 && node < tree().node_count(); }

void show(std::int32_t node, bool on) {
  if (!node_valid(node)) return;
  if (on) {
    tree().show_branch(node, 0);
  } else {
    tree().hide_branch(node, 1);
  }
}

// An unchanged model returns early, so change_count moves only on a real swap and callers may set
// the same model repeatedly.
void set_model(std::int32_t node, AssetHandle model) {
  if (!node_valid(node)) return;
  game::ObjectNode& n = tree().node(node);
  if (n.model == model) return;
  n.model = model;
  ++n.change_count;
}

// The loader index the registry holds under the group's name, -1 when it holds none (or the
// slot was freed by an unload since).
std::int32_t loaded_bank(const std::string& name) {
  const ObjectLoaderRegistry& registry = object_loader_registry();
  const auto it = registry.paths.find(name);
  if (name.empty() || it == registry.paths.end() || it->second < 0) return -1;
  const auto index = static_cast<std::size_t>(it->second);
  return index < registry.loaders.size() && registry.loaders[index] != nullptr ? it->second : -1;
}

} // namespace

// Gives no_asset unless three things agree: the car has a bank, its set's name is still registered
// under that same loader index, and the stored handle belongs to that loader. The second and third
// tests catch a set that was unloaded or reloaded elsewhere after the part models were looked up.
AssetHandle car_part_model(std::size_t car, std::size_t part) {
  if (car >= car_part_models.size() || part >= car_part_models[car].size() || car_texture_bank[car] < 0)
    return no_asset;
  if (loaded_bank(car_texture_set_name[car]) != car_texture_bank[car]) return no_asset;
  const AssetHandle h = car_part_models[car][part];
  return asset_handle_loader(h) == car_texture_bank[car] ? h : no_asset;
}

void seed_car_choices(const GameplaySettings& settings) {
  for (std::size_t c = 0; c < game::race_car_count; ++c) {
    if (!is_human(c)) continue;
    // Every linked cabinet draws the same sequence from the first human's tie-break byte.
    const std::uint8_t tie = link_finish[link_slot_of(c)].tie_break;
    // A tie-break byte of 0 is replaced by 1 as the seed. Seeding has to come before
    // assign_drone_liveries below, whose draws would otherwise differ between cabinets.
    game::seed_random(tie == 0 ? 1u : tie);
    break;
  }
  car_choices.fill(-1);
  random_car_models.fill(-1);
  // Counters start at 1, not 0, so with three liveries unlocked the cars of one model get liveries
  // 1, 2, 0, 1 and so on.
  livery_counters.fill(1);
  drone_liveries_from_profile = settings.drone_car_liveries_from_profile;
  assign_drone_liveries(drone_liveries_from_profile != 0);
}

// Unlocked liveries are the indices below the returned count. A model out of range has none, and
// the profile's level is capped at livery_count so that the result can bound a loop over liveries.
std::int32_t unlocked_livery_count(std::int32_t model) {
  if (model < 0 || model >= car_model_count) return 0;
  // A demo race shows what anyone may drive, whoever signed in last.
  return std::min<std::int32_t>(profile_unlock_level(game::demo_race == 0, model), livery_count);
}

// Gives each local drone its own model and livery pair by drawing from a table of free cells,
// where cell m * livery_count + l stands for model m in livery l. Cells are ruled out first:
// models from 6 up when the profile is not used, the humans' own pairs, and locked liveries. If
// the cells run out, the remaining drones keep their unset choice and ensure_car_model and
// ensure_car_colour fill it later.
void assign_drone_liveries(bool from_profile) {
  if (game::demo_race != 0) from_profile = false;
  std::array<bool, car_model_count * livery_count> used{};
  if (!from_profile) std::fill(used.begin() + 6 * livery_count, used.end(), true);
  for (std::size_t c = 0; c < game::race_car_count; ++c) {
    if (!is_human(c)) continue;
    const std::int32_t m = human_model(c);
    const std::int32_t l = human_livery(c);
    car_choices[c] = static_cast<std::int8_t>(m);
    car_choices[8 + c] = static_cast<std::int8_t>(l);
    used[static_cast<std::size_t>(m * livery_count + l)] = true;
  }
  for (std::int32_t m = 0; m < car_model_count; ++m) {
    // The lower bound of 0 matters if the unlock level is negative, since a negative l would index
    // the wrong cell or one before the table.
    for (std::int32_t l = std::max(0, unlocked_livery_count(m)); l < livery_count; ++l)
      used[static_cast<std::size_t>(m * livery_count + l)] = true;
  }
  // Counted after all the exclusions, because the draw below numbers only the cells still free.
  auto free_count = static_cast<std::int32_t>(std::count(used.begin(), used.end(), false));
  for (std::size_t c = 0; c < game::race_car_count; ++c) {
    if (race_slot_table[c].driver != driver_local_drone || free_count <= 0) continue;
    // Taking 0.1 off keeps the truncated index inside the free cells: with 5 free the bound is
    // 4.9, and a draw up to that truncates to 4 at most.
    const auto e = static_cast<std::int32_t>(game::random_float(static_cast<float>(free_count) - 0.1f));
    std::int32_t seen = 0;
    for (std::size_t cell = 0; cell < used.size(); ++cell) {
      if (used[cell]) continue;
      // Walks to free cell number e, counting from 0. With cells 3, 7 and 9 free and e = 1, cell 3
      // takes count 0 and is passed over, and cell 7 matches.
      if (seen++ != e) continue;
      car_choices[c] = static_cast<std::int8_t>(cell / livery_count);
      car_choices[8 + c] = static_cast<std::int8_t>(cell % livery_count);
      // Marking the cell and lowering the count go together: the next drone's draw is bounded by
      // free_count, and a count too high could draw an index that matches no cell.
      used[cell] = true;
      --free_count;
      break;
    }
  }
}

// A human's model is read afresh on each call, while another car's is drawn once and remembered.
// Without the profile, or in a demo race, the bound 5.9 truncates to models 0 to 5; otherwise it
// follows the number of selectable cars.
std::int32_t car_model_for(bool from_profile, std::size_t car) {
  if (car >= game::race_car_count) return 0;
  if (is_human(car)) return human_model(car);
  std::int8_t& remembered = random_car_models[car];
  if (remembered < 0) {
    const float top =
        from_profile && game::demo_race == 0 ? static_cast<float>(selectable_car_count()) - 0.1f : 5.9f;
    remembered = static_cast<std::int8_t>(
        std::min<std::int32_t>(static_cast<std::int32_t>(game::random_float(top)), car_model_count - 1));
  }
  return remembered;
}

// For a car that is not a human's this advances the model's livery counter, so each call hands out
// the next livery and callers should go through ensure_car_colour. The car's model must be chosen
// first: an unset model of -1 is clamped to 0 and would use model 0's counter.
std::int32_t car_colour_for(bool, std::size_t car) {
  if (car >= game::race_car_count) return 0;
  if (is_human(car)) return human_livery(car);
  const std::int32_t model = std::clamp(car_model_of(car), 0, car_model_count - 1);
  std::int32_t& counter = livery_counters[static_cast<std::size_t>(model)];
  const std::int32_t livery = counter;
  // Wraps to 0 at the unlocked count, taken as at least 1. With three unlocked, handing out livery
  // 2 sets the counter back to 0.
  counter = counter + 1 >= std::max(1, unlocked_livery_count(model)) ? 0 : counter + 1;
  return std::clamp(livery, 0, livery_count - 1);
}

// Fills only an unset choice, so pairs given out by assign_drone_liveries stay as they are.
void ensure_car_model(bool from_profile, std::size_t car) {
  if (car < 8 && car_choices[car] < 0)
    car_choices[car] = static_cast<std::int8_t>(car_model_for(from_profile, car));
}

void ensure_car_colour(bool from_profile, std::size_t car) {
  if (car < 8 && car_choices[8 + car] < 0)
    car_choices[8 + car] = static_cast<std::int8_t>(car_colour_for(from_profile, car));
}

// The first eight entries of car_choices hold models and the next eight liveries, so car 3 has its
// model at 3 and its livery at 11. Both getters return -1 for an unset choice or a car out of
// range.
std::int32_t car_model_of(std::size_t car) { return car < 8 ? car_choices[car] : -1; }

std::int32_t car_colour_of(std::size_t car) { return car < 8 ? car_choices[8 + car] : -1; }

// The model is clamped to the tables' eleven entries, so a car with no model yet sounds like model
// 0. Car 0 uses the player table whether or not it is the viewed car.
std::int32_t engine_sound_kind(std::size_t car) {
  const auto m = static_cast<std::size_t>(std::clamp(car_model_of(car), 0, 10));
  return car == 0 ? player_engine_kinds[m] : other_engine_kinds[m];
}

// Model and livery count from 0 but the folder names from 1: model 0 in livery 2 is
// CARS/CAR1/COL3.
std::int32_t find_texture_set(const std::vector<std::string>& sets, std::int32_t model, std::int32_t livery) {
  const std::string name = fmt::format("CARS/CAR{:d}/COL{:d}", model + 1, livery + 1);
  const auto it = std::find(sets.begin(), sets.end(), name);
  return it == sets.end() ? -1 : static_cast<std::int32_t>(it - sets.begin());
}

// Rebuilds the list and records which set each car and ghost wears. Cars with the same model and
// livery share one entry. Since choices are stored once made, a second call gives the same names
// as long as the driver table and the ghosts have not changed, which lets queuing and loading each
// call it.
std::vector<std::string> list_car_texture_sets() {
  const bool from_profile = drone_liveries_from_profile != 0;
  const bool with_drones = race_has_drones();
  listed_sets.clear();
  std::size_t shared = 0;
  for (std::size_t c = 0; c < 8; ++c) {
    car_texture_set_name[c].clear();
    if (!(c == 0 || is_human(c) || with_drones) || race_slot_table[c].driver == driver_empty) continue;
    // The model comes before the colour, because the livery counter is picked by the car's model.
    ensure_car_model(from_profile, c);
    ensure_car_colour(from_profile, c);
    const std::int32_t model = car_model_of(c);
    const std::int32_t livery = car_colour_of(c);
    std::int32_t set = find_texture_set(listed_sets, model, livery);
    if (set < 0 && listed_sets.size() < car_texture_set_limit) {
      listed_sets.push_back(fmt::format("CARS/CAR{:d}/COL{:d}", model + 1, livery + 1));
      set = static_cast<std::int32_t>(listed_sets.size()) - 1;
    } else if (set < 0) {
      // Beyond the limit cars wear the listed sets in turn.
      set = static_cast<std::int32_t>(shared++ % listed_sets.size());
    }
    car_texture_set_name[c] = listed_sets[static_cast<std::size_t>(set)];
  }
  // The ghosts' allowance is counted from here, so they may add up to ghost_texture_set_limit sets
  // however many the cars needed.
  const std::size_t car_sets = listed_sets.size();
  shared = 0;
  for (std::size_t g = 0; g < ghost_texture_set_name.size(); ++g) {
    ghost_texture_set_name[g].clear();
    if (g >= static_cast<std::size_t>(ghost_table.count) || !ghost_table.ghosts[g]) continue;
    const GhostRecord& ghost = *ghost_table.ghosts[g];
    const std::int32_t model = std::clamp<std::int32_t>(ghost.car_model, 0, car_model_count - 1);
    const std::int32_t livery = std::clamp<std::int32_t>(ghost.colour, 0, livery_count - 1);
    std::int32_t set = find_texture_set(listed_sets, model, livery);
    if (set < 0 && listed_sets.size() < car_sets + ghost_texture_set_limit) {
      listed_sets.push_back(fmt::format("CARS/CAR{:d}/COL{:d}", model + 1, livery + 1));
      set = static_cast<std::int32_t>(listed_sets.size()) - 1;
    } else if (set < 0 && !listed_sets.empty()) {
      // Ghosts past their allowance take turns over the whole list, cars' sets included. With an
      // empty list the ghost's name stays empty and it gets no bank.
      set = static_cast<std::int32_t>(shared++ % listed_sets.size());
    }
    if (set >= 0) ghost_texture_set_name[g] = listed_sets[static_cast<std::size_t>(set)];
  }
  return listed_sets;
}

void queue_car_texture_sets(std::vector<std::string>& request) {
  // The names are moved out of the returned copy, so listed_sets keeps its own strings.
  for (std::string& name : list_car_texture_sets()) request.push_back(std::move(name));
}

// Stops at the first set that fails, by a negative result or an exception, and leaves the sets
// after it unrequested.
bool load_car_texture_sets() {
  for (const std::string& name : list_car_texture_sets()) {
    try {
      if (load_asset_group(name, true) < 0) return false;
    } catch (const std::exception& e) {
      spdlog::error("Race: the car set {} could not be loaded: {}", name, e.what());
      return false;
    }
  }
  return true;
}

// Runs once the sets named by list_car_texture_sets are loaded, since it turns those names into
// loader indices. A name that is empty or not loaded gives -1, and that car or ghost then gets no
// models.
void prepare_race_models() {
  for (std::size_t c = 0; c < 8; ++c) car_texture_bank[c] = loaded_bank(car_texture_set_name[c]);
  for (std::size_t g = 0; g < ghost_texture_bank.size(); ++g)
    ghost_texture_bank[g] = loaded_bank(ghost_texture_set_name[g]);
  // Only the cars that got a set have a bank; the effect models are the race's, not the select
  // screens'.
  load_car_part_models(car_texture_bank, true, game::game_mode != mode_track_select);
  reset_car_effects();
  clear_car_object_table();
}

// An object made without a model is still a usable node in the tree but is not put on the draw
// list here.
std::int32_t spawn_world_object(AssetHandle model, std::int32_t parent, std::uint32_t world_flags) {
  const std::int32_t node = game::create_object(model, parent, object_flags_of_world_flags(world_flags));
  if (asset_handle_valid(model)) game::draw_list_registry.add_object(node);
  return node;
}

// Forgets the node numbers without touching the tree itself. With body_node at -1 and the table at
// 0, the create calls see no car and build a new one.
void clear_car_object_table() {
  for (auto& row : car_object_table) row.fill(0);
  for (auto& race : game::car_race_records) race.body_node = -1;
  for (auto& roots : car_root_objects) roots.fill(-1);
  car_effect_toggle.fill(0);
}

void clear_car_objects() { clear_car_object_table(); }

void reset_car_models() {
  car_choices.fill(-1);
  random_car_models.fill(-1);
  livery_counters.fill(1);
  car_texture_bank.fill(-1);
  for (std::string& name : car_texture_set_name) name.clear();
  ghost_texture_bank.fill(-1);
  for (std::string& name : ghost_texture_set_name) name.clear();
  listed_sets.clear();
  clear_car_object_table();
}

// Builds one car as a branch: the body has no parent and everything else hangs from it, so moving
// or hiding the body carries the rest along. It does not look for an existing branch; callers
// check the table and body_node first, or a second body would replace the first in the table.
void create_car_objects(std::size_t car) {
  if (car >= game::race_car_count) return;
  auto& row = car_object_table[car];
  game::CarRaceRecord& race = game::car_race_records[car];
  const std::int32_t body = spawn_world_object(car_part_model(car, car_part_body), -1, body_world_flags);
  game::ObjectNode& b = tree().node(body);
  b.flags |= body_tree_flag;
  b.marker = static_cast<std::int8_t>(body_marker);
  // The node takes the transpose of the race record's orientation, which for a rotation is its
  // inverse.
  const game::Matrix3 turned = game::transpose(race.orientation);
  tree().set_transform(body, &race.position, &turned);
  row[car_object_body] = body;
  // The reflection entry is the body node itself, so set_car_reflection reaches the same node
  // through both entries.
  row[car_object_reflection] = body;
  race.body_node = body;
  for (std::size_t w = 0; w < 4; ++w) {
    // Wheel w takes offset w, so the table's wheel entries run front left, front right, rear left,
    // rear right.
    const std::int32_t wheel = spawn_world_object(car_part_model(car, car_part_wheel), body, 0);
    tree().set_transform(wheel, &wheel_offsets[w], &game::identity_matrix3);
    row[car_object_first_wheel + w] = wheel;
  }
  row[car_object_part] = spawn_world_object(car_part_model(car, car_part_brake_light), body, 0);
  row[car_object_shared_part] = spawn_world_object(no_asset, body, 0);
  // The shared effect models belong to the car effects; their objects wait empty until then.
  for (std::size_t e = 0; e < 3; ++e)
    row[car_object_first_effect + e] = spawn_world_object(no_asset, body, 0);
  AssetHandle cloud = no_asset;
  find_texture_handle("REF_BCLOUD", &cloud);
  if (asset_handle_valid(cloud)) set_car_reflection(car, cloud, 0.6f);
}

AssetHandle car_model_handle(std::size_t car, std::int32_t model) {
  // A wreck wears the race's shared hulk.
  if (model == bare_car_model) return effect_models[0];
  const AssetHandle body = car_part_model(car, car_part_body);
  if (!asset_handle_valid(body)) return body;
  // The viewed car seen from close by wears the close-up body four objects on.
  if (car == game::viewed_car && camera_view < view_chase)
    return make_asset_handle(asset_handle_loader(body), asset_handle_index(body) + 4);
  return body;
}

// Sets the models first, then shows everything and hides what the view or a wreck must not show.
// The order counts: the brake light is among the parts shown and is hidden again for a wreck or a
// close view. Cars whose active value is not 1 are left alone.
void apply_car_model(std::size_t car, std::int32_t model) {
  if (car >= game::race_car_count || game::car_sim_records[car].active != 1) return;
  auto& row = car_object_table[car];
  const AssetHandle body = car_model_handle(car, model);
  set_model(row[car_object_body], body);
  set_model(row[car_object_part], car_part_model(car, car_part_brake_light));
  for (std::size_t w = 0; w < 4; ++w)
    set_model(row[car_object_first_wheel + w], car_part_model(car, car_part_wheel));
  // The first effect object is the crash flash's, which shows it only while the flash runs: shown
  // here, a car reset after its crash would carry the flash's last frame for the rest of the race.
  for (const std::size_t k :
       {car_object_part, car_object_shared_part, car_object_first_effect + 1, car_object_first_effect + 2})
    show(row[k], true);
  const bool close_view = car == game::viewed_car && camera_view < view_chase;
  if (model == bare_car_model || close_view) {
    for (std::size_t w = 0; w < 4; ++w) show(row[car_object_first_wheel + w], false);
    show(row[car_object_part], false);
  } else {
    for (std::size_t w = 0; w < 4; ++w) show(row[car_object_first_wheel + w], true);
  }
  // The bare-car bit is kept in both records and must change in both together;
  // update_car_part_visibility reads the race record's copy to hide a wreck's moving parts.
  std::uint32_t& sim_flags = game::car_sim_records[car].flags;
  std::uint32_t& race_flags = game::car_race_records[car].flags;
  if (model == bare_car_model) {
    sim_flags |= bare_car_flag;
    race_flags |= bare_car_flag;
  } else {
    sim_flags &= ~bare_car_flag;
    race_flags &= ~bare_car_flag;
  }
}

// Creates the car's objects on demand when either the table or the race record has no body, then
// dresses it in its chosen model, which also clears the bare-car bit of an active car.
void apply_car_model(std::size_t car) {
  if (car >= game::race_car_count) return;
  if (!node_valid(car_object_table[car][car_object_body]) || game::car_race_records[car].body_node < 0) {
    // A car without a car set is not drawn.
    if (!asset_handle_valid(car_part_model(car, car_part_body))) return;
    create_car_objects(car);
  }
  apply_car_model(car, car_model_of(car));
}

void create_race_car_objects(AssetStore& store) {
  for (const std::size_t c : game::active_race_slots()) {
    if (!asset_handle_valid(car_part_model(c, car_part_body))) continue;
    if (!node_valid(car_object_table[c][car_object_body]) || game::car_race_records[c].body_node < 0) {
      // One empty, parentless node is made before the car's branch and another after it, so the
      // car's own nodes are created between the two.
      car_root_objects[c][0] = spawn_world_object(no_asset, -1, 0);
      create_car_objects(c);
      car_root_objects[c][1] = spawn_world_object(no_asset, -1, 0);
      tree().node(car_root_objects[c][1]).flags |= game::node_ordered_by_parent;
    }
    attach_car_effects(c);
    const std::string folder = car_color_folder(car_model_of(c), car_colour_of(c));
    try {
      // The folder's objects are hung on the body node, so the body must exist by now. A read
      // failure is logged and the loop goes on with the next car.
      load_car_dobs(store, folder, car_object_table[c][car_object_body], static_cast<std::int32_t>(c));
    } catch (const std::exception& e) {
      spdlog::error("Race: the dynamic objects of {} could not be read: {}", folder, e.what());
    }
  }
}

void set_car_reflection(std::size_t car, AssetHandle texture, float strength) {
  if (car >= car_object_table.size()) return;
  for (const std::size_t k : {car_object_body, car_object_reflection}) {
    const std::int32_t node = car_object_table[car][k];
    if (node_valid(node)) tree().set_reflection_if_marked(node, texture, strength);
  }
}

void attach_car_effects(std::size_t car) {
  if (car >= 8) return;
  const auto c = static_cast<std::int32_t>(car);
  attach_body_callback(c);
  attach_brake_light_callback(c);
  for (std::int32_t w = 0; w < 4; ++w) attach_wheel_blur_callback(c, w);
}

// The table has more rows than there are race records, hence the second range test before the
// effect slots. A slot with a callback is handed 0 and left to deal with its own object; only a
// slot without one has its object hidden directly.
void hide_car_effect_objects(std::size_t car) {
  if (car >= car_object_table.size()) return;
  for (std::size_t e = 0; e < 3; ++e) show(car_object_table[car][car_object_first_effect + e], false);
  if (car >= game::race_car_count) return;
  for (game::CarEffectSlot& slot : game::car_race_records[car].effect_slot) {
    if (slot.callback != nullptr) {
      slot.callback(slot, 0);
    } else if (node_valid(slot.render_object)) {
      tree().hide_branch(slot.render_object, 0);
    }
  }
}

void update_car_objects(std::size_t car) {
  if (car >= game::race_car_count) return;
  if (!node_valid(game::car_race_records[car].body_node)) return;
  // The moving parts the car's folder hangs on it (spinners, sliders, flipbooks) run on with the
  // car, in the grid's frames as in the race's.
  car_dobs[car].animate();
  car_view2_dobs[car].animate();
  update_car_particles(car);
  update_car_skid_marks(car);
}

namespace {

// 255 draws the chain's objects solid, 0 not at all, anything between translucent; a flipbook's
// frames, under its empty object, take the tint too. The frames come from the dob's own list: the
// tree's sibling links are not walked.
void tint_dob_chain(DobInstanceList& chain, std::uint8_t tint) {
  const auto apply = [tint](std::int32_t node) {
    if (node_valid(node)) tree().set_translucency_if_changed(node, tint != 255, tint);
  };
  chain.for_each([&](DobInstance& dob) {
    apply(dob.object);
    for (const DobFlipbookFrame* frame = dob.flipbook.first; frame != nullptr; frame = frame->next)
      apply(frame->object);
  });
}

} // namespace

// Works out one tint for each chain of each active car. With race flag 8 set, the viewed car gets
// 80 and 0 in the car-mounted view, 0 and 80 in the chase view, and 0 for both in the in-car view.
// A wreck gets 0 for both.
void update_car_part_visibility() {
  for (const std::size_t c : game::active_race_slots()) {
    const std::uint32_t race_flags = game::car_race_records[c].flags;
    const bool viewed = c == game::viewed_car;
    std::uint8_t tint = 255;
    if ((race_flags & bare_car_flag) != 0) {
      tint = 0;
    } else if ((race_flags & 8) != 0) {
      // The condition groups as viewed or toggle 0: the viewed car stays at 80, while another car
      // drops to 0 whenever its toggle is set.
      tint = viewed || car_effect_toggle[c] == 0 ? 80 : 0;
    }
    // The first chain shows only from the car-mounted view, the second not from the close views.
    car_chain_tints[c][0] = viewed && camera_view == view_car_mounted ? tint : 0;
    car_chain_tints[c][1] =
        viewed && (camera_view == view_in_car || camera_view == view_car_mounted) ? 0 : tint;
    // The chains are the car's moving dobs: those its folder marks for the car-mounted view, then
    // the rest.
    tint_dob_chain(car_view2_dobs[c], car_chain_tints[c][0]);
    tint_dob_chain(car_dobs[c], car_chain_tints[c][1]);
  }
}

// The object fields are set to -1 before the bank test, so a ghost without a loaded set is left
// with no objects rather than old node numbers.
void create_ghost_car_objects(GhostRecord& ghost, std::size_t index) {
  ghost.body_object = -1;
  ghost.wheel_objects.fill(-1);
  if (index >= ghost_texture_bank.size() || ghost_texture_bank[index] < 0) return;
  const std::int32_t bank = ghost_texture_bank[index];
  AssetHandle body_model = no_asset;
  AssetHandle blur_model = no_asset;
  find_object_model(body_model, "CARBODY", bank, bank, -1);
  find_object_model(blur_model, "WBLUR", bank, bank, -1);
  const std::int32_t body = spawn_world_object(body_model, -1, 0);
  tree().set_translucency(body, ghost_translucency);
  ghost.body_object = body;
  // This order is rear left, front left, rear right, front right, unlike wheel_offsets, so a
  // ghost's wheel index does not match a race car's.
  constexpr std::array<game::Vec3, 4> blur_offsets = {
      {{-2.75f, 0.8f, -3.925f}, {-2.75f, 0.8f, 3.925f}, {2.75f, 0.8f, -3.925f}, {2.75f, 0.8f, 3.925f}}};
  for (std::size_t w = 0; w < 4; ++w) {
    const std::int32_t blur = spawn_world_object(blur_model, body, 0);
    tree().set_transform(blur, &blur_offsets[w], &game::identity_matrix3);
    ghost.wheel_objects[w] = blur;
  }
  tree().set_translucency(ghost.wheel_objects[3], ghost_translucency);
  // Nothing shows until the replay finds the ghost's first pose.
  tree().hide_branch(body, 0);
}

void create_ghost_cars() {
  for (std::size_t g = 0; g < static_cast<std::size_t>(ghost_table.count) && g < ghost_table.ghosts.size();
       ++g)
    if (ghost_table.ghosts[g]) create_ghost_car_objects(*ghost_table.ghosts[g], g);
}

// The number goes into the name unchanged, unlike the car sets' model and livery: 3 gives
// TRACKS/TRACK3.
std::string track_folder_path(std::int32_t n) { return fmt::format("TRACKS/TRACK{:d}", n); }

std::string reflect_asset_group_name(std::int32_t n) { return fmt::format("REFLECT{:d}", n); }

} // namespace tvl::neov
