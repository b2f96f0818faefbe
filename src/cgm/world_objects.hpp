// The older game's track scenery: worlds.rom objects placed in the object tree with their template
// tags, the first becoming the world's root.
#pragma once

#include "game/world_data.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace tvl {
class AssetStore;
}

namespace tvl::cgm {

// Creates the placements' objects under parent (-1: in the root chain) with the track's template
// tags; the first object made becomes game::world_root_object when none is set.
void build_world_objects(std::span<const game::WorldPlacement> placements, std::int32_t parent,
                         game::WorldTemplateList templates);

// Reads "worlds.rom" of the folder from the older game's files (whatever game is active), builds
// its objects and copies the road header into the race state. track counts from 0. Throws
// "Invalid world data" with nothing created.
void load_worlds_cgm(const AssetStore& store, std::int32_t track, std::string_view folder);
// The same from the file's bytes read earlier and its whole size.
void load_worlds_cgm(std::span<const std::uint8_t> bytes, std::uint64_t file_size, std::int32_t track);

// Copies the current road block's section range into the race state.
void apply_road_header();

} // namespace tvl::cgm
