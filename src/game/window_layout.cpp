// Following the program window's layout: HUD layout, overlay sprites and HUD anchors.
#include "game/window_layout.hpp"

#include "core/app_globals.hpp"
#include "core/config.hpp"
#include "game/game_entry.hpp"
#include "game/render_state.hpp"
#include "render/window.hpp"

namespace tvl::game {

void follow_window_layout(const Window& window) {
  // Both games' HUDs take their layout from the older game's.
  game_entry(older_game_id)
      .update_hud_layout(window.pixel_size.w, window.pixel_size.h, window.config->display.hud_position_bias);
  relayout_overlay_images();
  if (const std::uint8_t game = active_game; game != 0) game_entry(game).update_hud_anchors();
}

} // namespace tvl::game
