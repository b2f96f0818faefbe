// The race's tunnel echo fade, stepped with the newer game's sounds each frame. The front end
// that owns it is not here yet; until it is, the step does nothing.
#pragma once

namespace tvl::neov {

void update_tunnel_echo();

} // namespace tvl::neov
