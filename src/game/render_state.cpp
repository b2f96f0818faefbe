// Render state reset and overlay images.
#include "game/render_state.hpp"

namespace tvl::game {

void reset_render_state() {}
void clear_overlay_images() {}

} // namespace tvl::game
