// Entry points of the game: boot, per-frame step and simulation tick.
// Until the game's own code arrives these keep only the clock duties every boot has.
#include "neov/game_boot.hpp"

#include "app/application.hpp"
#include "game/game_clock.hpp"
#include "game/render_state.hpp"
#include "game/steering_model.hpp"
#include "neov/collision_world.hpp"
#include "neov/record_globals.hpp"

namespace tvl::neov {

void boot_game(Application& app) {
  game::frame_counter = 0;
  game::reset_clocks();
  // A fresh object tree, overlay list and world-quad table, and the default view.
  game::reset_render_state();
  // The wheel starts each game centred where it stands, with no force on it.
  game::reset_steering_model();
  game::reset_wheel_force_state();
  game::latch_wheel_centre();
  game::zero_wheel_force();
  // No collision object of an earlier session outlives the boot.
  reset_world_object_pool();
  app.start_game_clock();
  records_save_folder = &app.save_data_folder;
}

void tick_frame(Application&) { ++game::frame_counter; }

void simulation_tick(Application&) {}

} // namespace tvl::neov
