// Following the program window's layout: HUD layout, overlay sprites and HUD anchors.
#include "game/window_layout.hpp"

#include "core/app_globals.hpp"
#include "core/config.hpp"
#include "game/game_entry.hpp"
#include "game/render_state.hpp"
#include "game/screen_layout.hpp"
#include "game/standing_screens.hpp"
#include "render/window.hpp"

namespace tvl::game {

void follow_window_layout(const Window& window) {
  const ScreenLayout was = screen_layout;
  // Both games' HUDs take their layout from the older game's.
  game_entry(older_game_id)
      .update_hud_layout(window.pixel_size.w, window.pixel_size.h, window.config->display.hud_position_bias);
  // The screens stand at their new places before their behaviours hear of the new size.
  if (was.scale_x > 0.0f && was.scale_y > 0.0f && screen_layout.scale_x > 0.0f &&
      screen_layout.scale_y > 0.0f)
    relayout_standing_screens(screen_layout.scale_x / was.scale_x, screen_layout.scale_y / was.scale_y);
  relayout_overlay_images();
  if (const std::uint8_t game = active_game; game != 0) game_entry(game).update_hud_anchors();
}

} // namespace tvl::game
