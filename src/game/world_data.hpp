// worlds.rom, the static scenery of a track, as both games read it: the directory, the object
// records of the "TEMP" entry, the per-track template tags, the file's bytes kept for the race and
// the walk that hands each record to a game's object builder.
#pragma once

#include "assets/asset_handle.hpp"
#include "game/vec3.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tvl {
class AssetStore;
struct LoadedAssetFile;
} // namespace tvl

namespace tvl::game {

// Bytes of the file that are read; a longer file is cut with a warning.
inline constexpr std::size_t world_data_capacity = 131072;
inline constexpr std::int32_t max_world_dir_entries = 9;

struct WorldDirEntry {
  // From the start of the file.
  std::uint32_t offset = 0;
  // NUL-padded.
  std::array<char, 16> name{};
};
static_assert(sizeof(WorldDirEntry) == 20);

struct WorldObjectRecord {
  // NUL-terminated unless all 16 are used; also the name of the model to place.
  std::array<char, 16> name{};
  // Row by row.
  Matrix3 orientation{};
  Vec3 position{};
  std::uint32_t world_flags = 0;
  // Indices count from the entry's first record; negative for none.
  std::int16_t next_sibling = -1;
  std::int16_t first_child = -1;
  std::array<std::uint8_t, 4> unused{};

  std::string_view object_name() const;
  // The model of that name among the loaded asset groups; no_asset when none has it.
  AssetHandle model() const;
};
static_assert(sizeof(WorldObjectRecord) == 76);

// A world object whose name equals `name` exactly gets `tag` as its second flag word.
struct WorldTemplateName {
  std::string_view name;
  std::uint32_t tag = 0;
};
using WorldTemplateList = std::span<const WorldTemplateName>;

// Per track, by the 0-based track number.
extern const std::array<WorldTemplateList, 7> cgm_world_templates;
extern const std::array<WorldTemplateList, 8> neov_world_templates;

// The track's list, empty for a track outside the table.
template <std::size_t N>
WorldTemplateList world_templates_of(const std::array<WorldTemplateList, N>& table, std::int32_t track) {
  return track >= 0 && static_cast<std::size_t>(track) < N ? table[static_cast<std::size_t>(track)]
                                                           : WorldTemplateList{};
}
// The tag of the first entry named exactly `name`; 0 for none.
std::uint32_t template_tag(WorldTemplateList list, std::string_view name);

// One record in the order the objects are made: a record, its children's branches, then its next
// sibling. parent is the position of the parent's placement in that order, -1 under the walk's
// own parent.
struct WorldPlacement {
  WorldObjectRecord record;
  std::int32_t parent = -1;
};

// World globals: written by the race load on the main thread while the simulation tick is
// stopped, read by the race code afterwards.
extern std::array<std::uint8_t, world_data_capacity> world_data;
// Bytes of world_data that came from the file; the rest is zero.
extern std::size_t world_data_size;
// Object-tree index of the world's root object, -1 none.
extern std::int32_t world_root_object;

// The directory entry named "TEMP" among the first count entries (names compared over at most 16
// characters). Throws "Invalid world data" when none matches or the directory leaves the bytes.
WorldDirEntry world_root_entry(std::span<const std::uint8_t> bytes, std::int32_t count);

// Checks the whole file once and lists its records in creation order: a directory count outside 1
// to 9, no "TEMP" entry, a record outside the bytes or a record reached twice (a record inside its
// own branch) throws std::runtime_error "Invalid world data".
std::vector<WorldPlacement> parse_world(std::span<const std::uint8_t> bytes);

// Reads "worlds.rom" of the track folder (game id 1 or 2) into world_data and returns its records
// in creation order. track is 0-based, for the warning about a long file. On any failure the
// previous track's bytes are gone too, world_root_object is -1, and "Invalid world data" is thrown.
std::vector<WorldPlacement> read_world_file(const AssetStore& store, int game, std::int32_t track,
                                            std::string_view folder);
// The same from the file read ahead on the upload thread (a file it could not open is missing).
std::vector<WorldPlacement> read_world_file(const AssetStore& store, const LoadedAssetFile& file,
                                            std::int32_t track, std::string_view folder);
// The same from the file's bytes read earlier (at most world_data_capacity of them are used) and
// the whole file's size, for the warning about a long file.
std::vector<WorldPlacement> read_world_bytes(std::span<const std::uint8_t> bytes, std::uint64_t file_size,
                                             std::int32_t track);

// Refuses ("Invalid world data") a world whose objects the object tree has no room for, before
// any is made.
void reserve_world_nodes(std::size_t count);

// Creates the placements' objects through `create` (record, parent node, 0-based template list)
// and returns the nodes by placement; parent is the node the top-level records go under.
template <typename Create>
std::vector<std::int32_t> place_world_objects(std::span<const WorldPlacement> placements, std::int32_t parent,
                                              Create&& create) {
  std::vector<std::int32_t> nodes;
  nodes.reserve(placements.size());
  for (const WorldPlacement& p : placements) {
    const std::int32_t under = p.parent < 0 ? parent : nodes[static_cast<std::size_t>(p.parent)];
    nodes.push_back(create(p.record, under));
  }
  return nodes;
}

} // namespace tvl::game
