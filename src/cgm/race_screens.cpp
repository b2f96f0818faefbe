// The race's screens as far as the race flow needs them: what was asked is noted.
#include "cgm/race_screens.hpp"
#include "cgm/game_boot.hpp"
#include "game/boot_reset.hpp"

namespace tvl::cgm {

RaceScreenState race_screens{};

const game::BootValues race_screens_boot_values{boot_resets(), race_screens};

} // namespace tvl::cgm
