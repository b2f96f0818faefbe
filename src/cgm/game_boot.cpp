// Entry points of the game: boot, per-frame step and simulation tick.
// Until the game's own code arrives these keep only the clock duties every boot has.
#include "cgm/game_boot.hpp"

#include "app/application.hpp"
#include "game/game_clock.hpp"

namespace tvl::cgm {

void boot_game(Application& app) {
  game::frame_counter = 0;
  game::reset_clocks();
  app.start_game_clock();
}

void tick_frame(Application&) { ++game::frame_counter; }

void simulation_tick(Application&) {}

} // namespace tvl::cgm
