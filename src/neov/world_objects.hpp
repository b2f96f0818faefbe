// The newer game's track scenery: worlds.rom objects placed under an empty root, their world flags
// (as the file stores them, widened by name prefix and orientation) mapped to object-tree flags,
// and the objects with a model registered in the draw lists.
#pragma once

#include "game/vec3.hpp"
#include "game/world_data.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace tvl {
class AssetStore;
}

namespace tvl::neov {

// The record's world flags with those its name prefix ("FF_", "AF_", "AL_", "LP_") and an exact
// identity orientation add.
std::uint32_t derived_world_flags(std::string_view name, const game::Matrix3& orientation,
                                  std::uint32_t flags);
// Object-tree flags of world flags; world bits without an object flag are dropped. The dynamic
// objects and spawned objects use the same mapping.
std::uint32_t object_flags_of_world_flags(std::uint32_t world_flags);

// Creates the placements' objects under parent with the track's template tags.
void build_world_objects(std::span<const game::WorldPlacement> placements, std::int32_t parent,
                         game::WorldTemplateList templates);

// Reads "worlds.rom" of the folder from the active game's files and builds its objects under a new
// empty root object (game::world_root_object). track counts from 0. Throws "Invalid world data"
// with nothing created.
void load_worlds_neov(const AssetStore& store, std::int32_t track, std::string_view folder);

} // namespace tvl::neov
