// Fills the per-frame scene block.
#include "render/scene_uniforms.hpp"

#include <algorithm>

namespace tvl {

SceneUniforms make_scene_uniforms(const RenderCamera& camera, const ViewState& view,
                                  const SceneLightingValues& lighting, std::int32_t window_width,
                                  std::int32_t window_height, float hud_position_bias, bool mirrored) {
  SceneUniforms block{};
  block.projection = camera.projection;
  block.view = camera.view;
  block.camera = camera.camera;
  block.light_direction = lighting.light_direction;
  block.one_minus_ambient = 1.0f - view.ambient_level;
  block.window_size = {static_cast<float>(window_width), static_cast<float>(window_height)};
  // 1.0 at 4:3; narrower factors squeeze the 640x480 virtual screen into the middle of wider windows.
  // A window narrower than 4:3 keeps the whole width (1.0), so nothing at the virtual screen's
  // sides is drawn beyond the window's.
  block.aspect_correction =
      window_width > 0
          ? std::min(static_cast<float>(window_height) / static_cast<float>(window_width) * 1.3333334f, 1.0f)
          : 1.0f;
  block.hud_position_bias = hud_position_bias;

  block.fog_color = {};
  block.fog_table = {};
  block.flags = mirrored ? scene_flag_mirrored : 0;
  if (lighting.fog_enabled) {
    block.flags |= scene_flag_fog;
    block.fog_color = lighting.fog_color;
    block.fog_table = lighting.fog_table;
    // Fog that is on with a table of zero levels (as on the older game's clear tracks) leaves the
    // picture as it is up to the table's end; the software driver would read the table for every
    // fragment only to find that out.
    if (std::all_of(lighting.fog_table.begin(), lighting.fog_table.end(),
                    [](float level) { return level == 0.0f; }))
      block.flags |= scene_flag_fog_levels_zero;
  }
  return block;
}

} // namespace tvl
