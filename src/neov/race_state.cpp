// The newer game's race state.
#include "neov/race_state.hpp"

namespace tvl::neov {

std::uint8_t mirror_track = 0;
std::array<std::uint8_t, 2> transmission_choice_enabled{};

} // namespace tvl::neov
