// Until the camera and the overlay sprite list exist, a size change has nothing to re-apply.
#include "game/view_hooks.hpp"

namespace tvl::game {

void refresh_camera_fov() {}

void relayout_overlay_images() {}

} // namespace tvl::game
