// Calls the window and the HUD layout make into the game runtime when the window's size changes.
#pragma once

namespace tvl::game {

// Re-applies the stored field of view for the window's new aspect ratio.
void refresh_camera_fov();

// Asks every listed overlay sprite to lay itself out again.
void relayout_overlay_images();

} // namespace tvl::game
