// What the main loop reads of the games' scene each frame; empty until the games' world
// code fills it.
#include "game/scene_feeds.hpp"

#include "game/draw_list_registry.hpp"
#include "game/object_tree.hpp"

namespace tvl::game {

std::int32_t world_quad_count = 0;

std::int32_t object_tree_root() { return object_tree.root; }
void update_view_from_camera() {}
void update_light_direction() {}
bool fog_enabled() { return false; }
SceneLightingValues scene_lighting() { return {}; }
void clear_draw_list_marks() { draw_list_registry.clear_visible_marks(); }

} // namespace tvl::game

namespace tvl::neov {
std::uint8_t mirror_track = 0;
} // namespace tvl::neov
