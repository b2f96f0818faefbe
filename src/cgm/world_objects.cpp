// Building the older game's world objects from worlds.rom.
#include "cgm/world_objects.hpp"

#include "game/object_tree.hpp"
#include "game/road_data.hpp"

namespace tvl::cgm {

namespace {

// Marks every object of the older game's world.
constexpr std::uint32_t world_object_flag = 0x8000;
constexpr int older_game = 1;

} // namespace

void build_world_objects(std::span<const game::WorldPlacement> placements, std::int32_t parent,
                         game::WorldTemplateList templates) {
  // The record's own flags are kept and bit 0x8000 is added to them, so flags of 0x0003 reach the
  // node as 0x8003.
  game::place_world_objects(placements, parent, [&](const game::WorldObjectRecord& r, std::int32_t under) {
    const std::string_view name = r.object_name();
    const AssetHandle model = r.model();
    const std::int32_t node =
        game::create_object_at(model, r.position, r.orientation, under, r.world_flags | world_object_flag,
                               game::template_tag(templates, name));
    // Later nodes leave the root alone, and so does a call made while an earlier root is still
    // set; a caller wanting a new root stores -1 first.
    if (game::world_root_object == -1) game::world_root_object = node;
    return node;
  });
}

namespace {

// Both loaders read their placements before entering here, so a read that throws leaves the
// reserved nodes and the root untouched.
void place_worlds_cgm(const std::vector<game::WorldPlacement>& placements, std::int32_t track) {
  game::reserve_world_nodes(placements.size());
  // Must come before the build, which fills the root only when it is -1.
  game::world_root_object = -1;
  build_world_objects(placements, -1, game::world_templates_of(game::cgm_world_templates, track));
  apply_road_header();
}

} // namespace

void load_worlds_cgm(const AssetStore& store, std::int32_t track, std::string_view folder) {
  place_worlds_cgm(game::read_world_file(store, older_game, track, folder), track);
}

void load_worlds_cgm(std::span<const std::uint8_t> bytes, std::uint64_t file_size, std::int32_t track) {
  place_worlds_cgm(game::read_world_bytes(bytes, file_size, track), track);
}

void apply_road_header() {
  // With no current road block the race state keeps the section range it had.
  if (game::current_road_block != nullptr) game::apply_road_section_range();
}

} // namespace tvl::cgm
