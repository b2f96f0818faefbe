// The newer game's race cars as they look: each car's model and livery (the players' choices, the
// computer cars' draw from what no one else drives), the car texture sets a race loads, each car's
// world objects (body, part, wheels, effect objects) with their reflection and visibility, and the
// spawn of world objects with their flag mapping.
#pragma once

#include "assets/asset_handle.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tvl {
class AssetStore;
}

namespace tvl::neov {

struct GameplaySettings;
struct GhostRecord;

inline constexpr std::int32_t car_model_count = 12;
inline constexpr std::int32_t livery_count = 8;
// The model that shows a car as a bare shape: no wheels, no parts.
inline constexpr std::int32_t bare_car_model = 12;
inline constexpr std::size_t car_object_count = 11;
// Indices of a car's object row.
inline constexpr std::size_t car_object_body = 0;
inline constexpr std::size_t car_object_part = 1;
inline constexpr std::size_t car_object_shared_part = 2;
inline constexpr std::size_t car_object_first_wheel = 3;
inline constexpr std::size_t car_object_first_effect = 7;
inline constexpr std::size_t car_object_reflection = 10;
// Indices of a car's part models (dob_spawn's car_part_models).
inline constexpr std::size_t car_part_body = 0;
inline constexpr std::size_t car_part_wheel = 1;
inline constexpr std::size_t car_part_wheel_blur = 2;
inline constexpr std::size_t car_part_brake_light = 3;
// Texture sets a race loads for its cars at most; further cars share them in turn.
inline constexpr std::size_t car_texture_set_limit = 9;
// The race's simulation and race flag bit of a bare car.
inline constexpr std::uint32_t bare_car_flag = 0x10;

// Main thread, race set-up and race frame.
// Models of cars 0..7, then their liveries; -1 unassigned.
extern std::array<std::int8_t, 16> car_choices;
// The computer cars' remembered random model (-1 none) and each model's next livery.
extern std::array<std::int8_t, 8> random_car_models;
extern std::array<std::int32_t, car_model_count> livery_counters;
// The livery the player chose with the car (game::chosen_car); the front end writes it.
extern std::int8_t chosen_livery;
// The gameplay setting that lets computer cars wear every unlocked livery, as the race set it up.
extern std::uint8_t drone_liveries_from_profile;
// Each car's texture set: the loader index once loaded, -1 without one.
extern std::array<std::int32_t, 8> car_texture_bank;
// Each car's group name in the race's list of texture sets (empty without one).
extern std::array<std::string, 8> car_texture_set_name;
// Each loaded ghost's texture set, as for the cars; ghosts add at most five sets of their own.
extern std::array<std::int32_t, 9> ghost_texture_bank;
extern std::array<std::string, 9> ghost_texture_set_name;
inline constexpr std::size_t ghost_texture_set_limit = 5;
// Per car (0..11) its object nodes; 0 when not made.
extern std::array<std::array<std::int32_t, car_object_count>, 12> car_object_table;
// Per car the two model-less objects the race reset places at the tree's root around the car's
// objects: the first before them, the second (ordered by its parent) after them; -1 none.
extern std::array<std::array<std::int32_t, 2>, 8> car_root_objects;
// The viewed car's effect toggle of the tint step, per car.
extern std::array<std::uint8_t, 8> car_effect_toggle;
// Per car the tint of its two attached effect chains, which the car effects apply.
extern std::array<std::array<std::uint8_t, 2>, 8> car_chain_tints;

void seed_car_choices(const GameplaySettings& settings);
void assign_drone_liveries(bool from_profile);
// The number of liveries a car model offers: the signed-in player's unlocks, a guest's in demo
// races.
std::int32_t unlocked_livery_count(std::int32_t model);
std::int32_t car_model_for(bool from_profile, std::size_t car);
std::int32_t car_colour_for(bool from_profile, std::size_t car);
void ensure_car_model(bool from_profile, std::size_t car);
void ensure_car_colour(bool from_profile, std::size_t car);
std::int32_t car_model_of(std::size_t car);
std::int32_t car_colour_of(std::size_t car);
std::int32_t engine_sound_kind(std::size_t car);

// The groups "CARS/CAR{model+1}/COL{livery+1}" the race needs, at most nine, remembered per car,
// then the loaded ghosts' groups, at most five more.
std::vector<std::string> list_car_texture_sets();
void queue_car_texture_sets(std::vector<std::string>& request);
// Loads the listed groups at once; false when one fails.
bool load_car_texture_sets();
// The index in `sets` of the group of that model and livery, -1 when not listed.
std::int32_t find_texture_set(const std::vector<std::string>& sets, std::int32_t model, std::int32_t livery);

// After the race's groups are loaded: each car's texture set and part models, and an empty car
// object table.
void prepare_race_models();
// A tree object with the object flags of the world flags, in the draw lists when it has a model.
std::int32_t spawn_world_object(AssetHandle model, std::int32_t parent, std::uint32_t world_flags);

// What a previous session's races chose goes at every game start.
void reset_car_models();
void clear_car_object_table();
void clear_car_objects();
void create_car_objects(std::size_t car);
void apply_car_model(std::size_t car, std::int32_t model);
// Race reset: every racing car that has a car set gets its objects between its two root objects,
// its effects and the dynamic objects its model and livery folder carries (dobs.rom) under its
// body. A folder's damaged file
// is logged and the car races without its dobs.
void create_race_car_objects(AssetStore& store);
// Makes the car's objects when it has none and gives them its model.
void apply_car_model(std::size_t car);
// The car's part model (car_part_*) while its car set is still the loaded one, else none.
AssetHandle car_part_model(std::size_t car, std::size_t part);
// Model 12 (a wreck) gives the race's shared hulk.
AssetHandle car_model_handle(std::size_t car, std::int32_t model);
void set_car_reflection(std::size_t car, AssetHandle texture, float strength);
// The car's body, brake-light and wheel-blur slots.
void attach_car_effects(std::size_t car);
// Hides the car's effect objects and releases every slot (its callback with 0, or its object
// hidden).
void hide_car_effect_objects(std::size_t car);
void update_car_objects(std::size_t car);
void update_car_part_visibility();
// The ghost's translucent body and its four wheel blurs, from its own texture set, hidden until
// the replay places them; a ghost whose set did not load gets none.
void create_ghost_car_objects(GhostRecord& ghost, std::size_t index);
// The objects of every loaded ghost.
void create_ghost_cars();

std::string track_folder_path(std::int32_t n);
std::string reflect_asset_group_name(std::int32_t n);

} // namespace tvl::neov
