// The HUD layout records both games' HUD code places sprites with (whole window, 4:3 screen) and
// the radar anchors, in window pixels; the older game's HUD layout computes them.
#pragma once

#include "render/view_state.hpp"

namespace tvl::game {

// All members in window pixels, x right and y down from the top edge.
struct ScreenLayout {
  float width = 0;
  float height = 0;
  float inset_left = 0;
  float inset_right = 0;
  float inset_top = 0;
  float inset_bottom = 0;
  float left = 0;
  float right = 0;
  float top = 0;
  float bottom = 0;
  float centre_x = 0;
  float centre_y = 0;
  float scale_x = 0;
  float scale_y = 0;
};

struct Vec2f {
  float x = 0;
  float y = 0;
};

// The main thread writes them on window size changes (GameEntry::update_hud_layout).
extern ScreenLayout window_layout;
extern ScreenLayout screen_layout;
extern Vec2f radar_origin;
extern Vec2f radar_scale;
// The same layout under the names the shared HUD sprite code uses: the 512 x 384 HUD area scaled
// to the window height and centred, the window centre and the window height. The uniform HUD
// scale (game::hud_scale_x, game::hud_scale_y) and the window size (game::screen_size) are kept
// with the view state (render/view_state.hpp), where the overlay renderer reads them.
extern float hud_area_width;
extern float hud_area_left;
extern float screen_centre_x;
extern float screen_centre_y;
extern float hud_screen_height;

} // namespace tvl::game
