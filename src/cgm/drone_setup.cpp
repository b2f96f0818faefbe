// The older game's computer-car set-up: the shared one, mirrored on a mirrored track.
#include "cgm/drone_setup.hpp"

#include "cgm/race_state.hpp"
#include "game/drone_control.hpp"

namespace tvl::cgm {

void setup_drone_paths() { game::setup_drone_paths((mirror_track & 1) != 0); }

} // namespace tvl::cgm
