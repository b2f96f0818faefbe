// Render state reset, overlay images and world quads.
#include "game/render_state.hpp"

#include "render/screen_quad.hpp"

namespace tvl::game {

std::list<std::shared_ptr<HudSprite>> overlay_images;
std::array<WorldQuad, world_quad_capacity> world_quads;

void reset_render_state() {}
void clear_overlay_images() { overlay_images.clear(); }
void set_screen_mirrored(bool mirrored) { screen_mirror_flag = mirrored ? 1 : 0; }

} // namespace tvl::game
