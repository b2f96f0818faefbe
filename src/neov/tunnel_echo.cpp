// The race's tunnel echo fade.
#include "neov/tunnel_echo.hpp"

namespace tvl::neov {

void update_tunnel_echo() {}

} // namespace tvl::neov
