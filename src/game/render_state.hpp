// The games' render state: overlay images, world quads, view and camera reset.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string_view>
#include <vector>

#include "assets/asset_handle.hpp"
#include "game/hud_sprite.hpp"
#include "render/overlay_image.hpp"
#include "render/world_quad.hpp"

namespace tvl::game {

// A textured quad placed in the world (car shadows, skid marks), in the renderer's form.
using WorldQuad = tvl::WorldQuad;

inline constexpr std::size_t world_quad_capacity = 128;

// Main thread only: game frame code fills these, the renderers read them later in the same frame.
extern std::list<std::shared_ptr<HudSprite>> overlay_images;
extern std::array<WorldQuad, world_quad_capacity> world_quads;

// At both games' boot and when the asset set changes: empty overlay list, world quads and object
// tree, default view, black clear colour, the camera at the origin with a 45-degree view.
void reset_render_state();
void clear_overlay_images();
// A 90-degree view, the dim ambient light and the fixed light direction, as the boots, race
// set-ups and resets want them.
void reset_camera_projection();
// Creates a sprite of the named texture at (x, y) and lists it; a texture that is not found is
// logged and gets handle 0.
std::shared_ptr<HudSprite> add_overlay_image(std::string_view texture_name, std::int32_t x, std::int32_t y);
void append_overlay_image(std::shared_ptr<HudSprite> sprite);
// Takes the sprite and the rest of its chain off the list.
void remove_overlay_image(std::shared_ptr<HudSprite> sprite);
// The overlay list as the overlay image renderer takes it, in list order.
void list_overlay_images(std::vector<OverlayImage>& images);
// Runs every listed behaviour once; a sprite whose update fails leaves the list.
void update_overlay_images();
// Asks every listed overlay sprite to lay itself out again (the window's size changed).
void relayout_overlay_images();
// Mirrors the screen quads about the screen's vertical centre line.
void set_screen_mirrored(bool mirrored);

} // namespace tvl::game
