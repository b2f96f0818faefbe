// What the main loop reads of the games' scene each frame: the object tree's root, the
// world-quad count, lighting and fog, the camera update and the newer game's mirror flag.
// Game code fills these once the games' world code is part of the program.
#pragma once

#include "render/scene_uniforms.hpp"

#include <cstdint>

namespace tvl::game {

// Number of world-quad table entries in use (the table's high-water count).
extern std::int32_t world_quad_count;

// The object tree's first root index; -1 when the tree is empty.
std::int32_t object_tree_root();
// Rebuilds the view matrix from the game camera when a camera has been set.
void update_view_from_camera();
// Sets this frame's light direction.
void update_light_direction();
bool fog_enabled();
// The light direction, fog colour and fog table of the scene lighting.
SceneLightingValues scene_lighting();
// Clears the drawn-this-frame marks of the newer game's draw-list registry.
void clear_draw_list_marks();

} // namespace tvl::game

namespace tvl::neov {
// 1 while the current track is run mirrored.
extern std::uint8_t mirror_track;
} // namespace tvl::neov
