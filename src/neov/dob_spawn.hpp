// The objects a dob puts into the object tree (its model, or a flipbook's
// frames), model bounds, and the car part and effect models of the newer game's
// race.
#pragma once

#include "assets/asset_handle.hpp"
#include "game/vec3.hpp"
#include "neov/box_volume.hpp"
#include "neov/dob_instance.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace tvl::neov {

// Bit 32 of a depth-bias word: its low 32 bits are the f32 depth bias of every
// spawned object.
inline constexpr std::uint64_t depth_bias_present = 1ull << 32;
std::uint64_t depth_bias_word(float bias);

// Creates the dob's object under `parent` (-1: the first root object) with the
// mapped world flags and places it by the file's transform; with a flipbook, an
// empty parent object and one hidden object per frame model "<name>_1",
// "<name>_2", ... appended to the flipbook's frames. Returns the created
// object, or -1 when a flipbook has no first frame.
std::int32_t spawn_dob_objects(std::string_view name, const BoxTransform& transform, DobFlipbook* frames,
                               std::int32_t parent, std::uint32_t world_flags, std::uint64_t depth_bias);

// The model's vertex bounds over all its parts; (10000, ...) and (-10000, ...)
// without vertices.
void model_bounds(AssetHandle model, game::Vec3& min, game::Vec3& max);

inline constexpr std::array<std::string_view, 5> car_part_names = {"CARBODY", "WHEEL", "WBLUR", "BRAKE",
                                                                   "HOOD"};
extern const std::array<std::string_view, 22> effect_model_names;

// Race load, then read by the race code; main thread only.
extern std::array<std::array<AssetHandle, car_part_names.size()>, 8> car_part_models;
extern std::array<AssetHandle, 22> effect_models;

// Each human-driven slot (or every slot with all_cars) looks its parts up in
// its car model's asset group (`car_loaders`, -1 none); the effect models are
// looked up when the race uses effects.
void load_car_part_models(const std::array<std::int32_t, 8>& car_loaders, bool all_cars, bool use_effects);

} // namespace tvl::neov
