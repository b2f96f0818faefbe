// The newer game's race state.
#include "neov/race_state.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

namespace tvl::neov {

std::uint8_t mirror_track = 0;
std::array<std::uint8_t, 2> transmission_choice_enabled{};
const game::BootValues race_state_boot_values{boot_resets(), mirror_track, transmission_choice_enabled};

} // namespace tvl::neov
