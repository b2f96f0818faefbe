// The shared HUD layout records.
#include "game/screen_layout.hpp"

namespace tvl::game {

ScreenLayout window_layout;
ScreenLayout screen_layout;
Vec2f radar_origin;
Vec2f radar_scale;
float hud_area_width = 0;
float hud_area_left = 0;
float screen_centre_x = 0;
float screen_centre_y = 0;
float hud_screen_height = 0;

} // namespace tvl::game
