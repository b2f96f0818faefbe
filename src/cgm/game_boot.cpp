// Entry points of the game: boot, per-frame step and simulation tick.
#include "cgm/game_boot.hpp"

#include <stdexcept>

#include <spdlog/spdlog.h>

#include "app/application.hpp"
#include "cgm/attract_sequence.hpp"
#include "cgm/car_select.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/race_setup.hpp"
#include "cgm/race_state.hpp"
#include "cgm/sound_calls.hpp"
#include "cgm/world_objects.hpp"
#include "game/boot_reset.hpp"
#include "game/camera_control.hpp"
#include "game/game_clock.hpp"
#include "game/live_settings.hpp"
#include "game/race_state.hpp"
#include "game/render_state.hpp"
#include "game/road_data.hpp"
#include "game/steering_model.hpp"
#include "game/tick_inputs.hpp"

namespace tvl::cgm {

void boot_game(Application& app) {
  game::reset_boot_clocks();
  reset_game_systems(app);
  game::race_simulation_running = 0;
  app.start_game_clock();
  start_game(app);
}

void reset_game_systems(Application& app) {
  game::reset_shared_systems(app.input);
  load_default_road_data(app);
  game::reset_camera_projection();
  apply_road_header();
  reset_race_options();
  // The controls latched in an earlier game's race would be handed to the computer cars of this
  // game's first race, which enables them before the player's controls are latched again.
  player_controls = {};
  game::reset_camera_view();
  game::clear_overlay_images();
  reset_attract();
  allocate_proximity_channels();
  allocate_car_loop_channels();
  game::game_mode = 0;
}

void tick_frame(Application& app) {
  run_frame(app);
  ++game::frame_counter;
}

void load_default_road_data(Application& app) {
  prepare_mode_assets(app, 0);
  game::reset_node_pool();
  try {
    game::load_road_data(app.asset_store, "TRACKS/TRACK1");
  } catch (const std::runtime_error& e) {
    spdlog::error("Cragmoor: no road for the first track: {}", e.what());
  }
}

void reset_race_options() {
  game::reset_shared_race_options();
  reset_select_options();
}

} // namespace tvl::cgm
