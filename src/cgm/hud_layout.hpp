// The older game's 2D layout records (whole window, 4:3 screen, race HUD) and radar anchors,
// recomputed from the window's pixel size.
#pragma once

#include <array>
#include <cstdint>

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

// Main thread writes on window size changes; the simulation thread reads only cgm::hud_layout's
// scales, one aligned word at a time.
extern ScreenLayout window_layout;
extern ScreenLayout screen_layout;
extern Vec2f radar_origin;
extern Vec2f radar_scale;
// The same layout under the names the shared HUD sprite code uses: the uniform HUD scale (window
// height / 384 both ways), the 512 x 384 HUD area scaled to the window height and centred, the
// window centre and the window height. compute_hud_layout also stores the window size in
// game::screen_size (render/view_state.hpp) for the overlay renderer and the camera.
extern float hud_scale_x;
extern float hud_scale_y;
extern float hud_area_width;
extern float hud_area_left;
extern float screen_centre_x;
extern float screen_centre_y;
extern float hud_screen_height;

} // namespace tvl::game

namespace tvl::cgm {

extern game::ScreenLayout hud_layout;
extern std::array<char, 20> track_map_texture_name;
extern std::uint32_t cd_player_until;

void update_hud_layout(std::int32_t width, std::int32_t height, float hud_position_bias);
void compute_hud_layout(std::int32_t width, std::int32_t height, float hud_position_bias);
void update_hud_anchors();
void reset_hud_timers();

} // namespace tvl::cgm
