// Render state reset, overlay images and world quads.
#include "game/render_state.hpp"

#include <numbers>

#include "game/camera_control.hpp"
#include "game/object_tree.hpp"
#include "game/world_quad_table.hpp"
#include "render/screen_quad.hpp"
#include "render/view_state.hpp"

namespace tvl::game {

std::list<std::shared_ptr<HudSprite>> overlay_images;
std::array<WorldQuad, world_quad_capacity> world_quads;

void reset_render_state() {
  clear_overlay_images();
  clear_world_quads();
  reset_view_projection();
  object_tree.reset();
  set_clear_color(0xFF000000u);
  reset_camera_view();
  stored_fov = std::numbers::pi_v<float> / 4.0f;
  float horizontal = 0.0f;
  float vertical = 0.0f;
  fov_angles(horizontal, vertical, stored_fov);
  set_view_fov(horizontal, vertical);
}
void clear_overlay_images() { overlay_images.clear(); }
void set_screen_mirrored(bool mirrored) { screen_mirror_flag = mirrored ? 1 : 0; }

} // namespace tvl::game
