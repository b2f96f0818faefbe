// Until the overlay sprite list has behaviours, a size change has nothing to re-apply to it.
#include "game/view_hooks.hpp"

namespace tvl::game {

void relayout_overlay_images() {}

} // namespace tvl::game
