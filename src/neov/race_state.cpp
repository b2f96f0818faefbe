// The newer game's race state.
#include "neov/race_state.hpp"

namespace tvl::neov {

std::uint8_t mirror_track = 0;

} // namespace tvl::neov
