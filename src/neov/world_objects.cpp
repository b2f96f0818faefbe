// Building the newer game's world objects from worlds.rom.
#include "neov/world_objects.hpp"

#include "assets/asset_loader.hpp"
#include "core/app_globals.hpp"
#include "game/draw_list_registry.hpp"
#include "game/finish_lines.hpp"
#include "game/object_tree.hpp"
#include "neov/effect_events.hpp"
#include "neov/read_ahead_files.hpp"

#include <array>
#include <string>
#include <utility>

namespace tvl::neov {

namespace {

// Turns a track's placement records into nodes of the object tree. The loader reads the records,
// makes an empty root and hands both to the builder, whose callback creates one node per record it
// is given. A node's flags take two steps: the record's world flags are widened by name and
// orientation, then translated bit by bit into object flags.
constexpr std::uint32_t identity_orientation_flag = 0x10;

struct FlagPair {
  std::uint32_t world;
  std::uint32_t object;
};

// The two sides number their bits differently: 0x2000000 is an object bit in the fourth row and a
// world bit in the fourteenth, so a value must not be translated twice. No bit repeats within a
// side, so row order does not matter.
constexpr std::array<FlagPair, 16> world_to_object_flags{{
    {0x2, 0x100},
    {0x4, 0x400000},
    {0x8, 0x800000},
    {0x10, 0x2000000},
    {0x20, 0x200},
    {0x40, 0x400},
    {0x80, 0x800},
    {0x100, 0x1000},
    {0x200, 0x2000},
    {0x400, 0x4000},
    {0x800, 0x1000000},
    {0x20000, 0x20000},
    {0x80000, 0x8000},
    {0x2000000, 0x10000},
    {0x4000000, 0x100000},
    {0x8000000, 0x4000000},
}};

// The last entry sets three bits, 0x4000000, 0x80 and 0x10, which become object flags 0x100000,
// 0x800 and 0x2000000, together 0x2100800. Its 0x10 is the identity orientation bit, so such a
// name gets it even when the object is rotated.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 4> name_prefix_flags{{
    {"FF_", 0x2000000},
    {"AF_", 0x20000},
    {"AL_", 0x80000},
    {"LP_", 0x4000090},
}};

} // namespace

std::uint32_t derived_world_flags(std::string_view name, const game::Matrix3& orientation,
                                  std::uint32_t flags) {
  if (name.size() >= 3) {
    for (const auto& [prefix, bits] : name_prefix_flags) {
      if (name.starts_with(prefix)) {
        flags |= bits;
        break;
      }
    }
  }
  // Bits are only ever added, so a 0x10 stored in the file stays set on a rotated object.
  if (orientation == game::identity_matrix3) flags |= identity_orientation_flag;
  return flags;
}

std::uint32_t object_flags_of_world_flags(std::uint32_t world_flags) {
  std::uint32_t flags = 0;
  for (const FlagPair& pair : world_to_object_flags) {
    if (world_flags & pair.world) flags |= pair.object;
  }
  return flags;
}

void build_world_objects(std::span<const game::WorldPlacement> placements, std::int32_t parent,
                         game::WorldTemplateList templates) {
  game::place_world_objects(placements, parent, [&](const game::WorldObjectRecord& r, std::int32_t under) {
    const std::string_view name = r.object_name();
    const AssetHandle model = r.model();
    const std::uint32_t world_flags = derived_world_flags(name, r.orientation, r.world_flags);
    const std::int32_t node =
        game::create_object_at(model, r.position, r.orientation, under,
                               object_flags_of_world_flags(world_flags), game::template_tag(templates, name));
    // The shared handler dispatch is the older game's; the newer game's objects run its own table.
    game::run_object_handlers_with(track_object_handlers, model, node);
    // An object without a model still gets its node, which is returned like the others.
    if (asset_handle_valid(model)) game::draw_list_registry.add_object(node);
    return node;
  });
}

void load_worlds_neov(const AssetStore& store, std::int32_t track, std::string_view folder) {
  const LoadedAssetFile* ahead = read_ahead_file(std::string(folder) + "/worlds.rom");
  // Reading comes before any change below, so a throw leaves the earlier finish lines and root as
  // they were.
  const std::vector<game::WorldPlacement> placements =
      ahead != nullptr ? game::read_world_file(store, *ahead, track, folder)
                       : game::read_world_file(store, active_game, track, folder);
  // One more for the root: 40 placements reserve 41.
  game::reserve_world_nodes(placements.size() + 1);
  // The banners of the track built before are gone with its objects.
  game::clear_finish_lines();
  game::world_root_object = game::create_object(no_asset, -1, 0);
  build_world_objects(placements, game::world_root_object,
                      game::world_templates_of(game::neov_world_templates, track));
}

} // namespace tvl::neov
