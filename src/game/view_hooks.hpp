// Calls the window and the HUD layout make into the game runtime when the window's size changes;
// the overlay sprites relayout with their list (render_state.cpp).
#pragma once

namespace tvl::game {

// Asks every listed overlay sprite to lay itself out again.
void relayout_overlay_images();

} // namespace tvl::game
