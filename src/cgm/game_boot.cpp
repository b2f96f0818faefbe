// Entry points of the game: boot, per-frame step and simulation tick.
// Until the game's own code arrives these keep only the clock duties every boot has.
#include "cgm/game_boot.hpp"

#include "app/application.hpp"
#include "cgm/sound_calls.hpp"
#include "game/game_clock.hpp"
#include "game/render_state.hpp"
#include "game/steering_model.hpp"

namespace tvl::cgm {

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
  allocate_proximity_channels();
  allocate_car_loop_channels();
  app.start_game_clock();
}

void tick_frame(Application&) { ++game::frame_counter; }

void simulation_tick(Application&) { flush_sound_queue(); }

} // namespace tvl::cgm
