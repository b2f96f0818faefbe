// The games' render state: overlay images, world quads, view and camera reset.
#pragma once

namespace tvl::game {

// Minimal form until the render state lands: called at asset-set changes, doing nothing yet.
void reset_render_state();
void clear_overlay_images();

} // namespace tvl::game
