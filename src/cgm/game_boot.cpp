// Entry points of the game: boot, per-frame step and simulation tick.
#include "cgm/game_boot.hpp"

#include <stdexcept>

#include <spdlog/spdlog.h>

#include "game/runtime.hpp"
#include "platform/launch_timeline.hpp"
#include "cgm/attract_sequence.hpp"
#include "cgm/best_times_file.hpp"
#include "cgm/car_dynamics.hpp"
#include "cgm/car_select.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/link_layer.hpp"
#include "cgm/name_entry.hpp"
#include "cgm/race_setup.hpp"
#include "cgm/race_state.hpp"
#include "cgm/simulation_tick.hpp"
#include "cgm/sound_calls.hpp"
#include "cgm/track_fog.hpp"
#include "cgm/world_objects.hpp"
#include "game/boot_reset.hpp"
#include "game/camera_control.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/live_settings.hpp"
#include "game/random_numbers.hpp"
#include "game/race_state.hpp"
#include "game/render_state.hpp"
#include "game/road_data.hpp"
#include "game/scene_lighting.hpp"
#include "game/steering_model.hpp"
#include "game/tick_inputs.hpp"

namespace tvl::cgm {

void boot_game(game::Runtime& app) {
  game::reset_boot_clocks();
  platform::launch_step("game boot: reset");
  reset_game_systems(app);
  game::race_simulation_running = 0;
  app.start_game_clock();
  platform::launch_step("game boot: start");
  start_game(app);
}

game::BootResetList& boot_resets() {
  // Built on first use: the areas register while the program starts, before or after this file.
  static game::BootResetList list;
  return list;
}

// What a boot starts from: the values the race, screens and attract state hold when the program
// starts, so a game left for the main menu and started again runs as it did the first time.
void reset_game_state() {
  game::run_boot_resets(boot_resets());
  game::seed_random(1);
  reset_demo_track_sequence();
  reset_name_entry();
}

void reset_game_systems(game::Runtime& app) {
  reset_game_state();
  game::reset_shared_systems(app.input);
  platform::launch_step("game boot: road data");
  load_default_road_data(app);
  platform::launch_step("game boot: reset");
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

void tick_frame(game::Runtime& app) {
  run_frame(app);
  game::count_displayed_frame();
}

void load_default_road_data(game::Runtime& app) {
  prepare_mode_assets(app, 0);
  game::reset_node_pool();
  try {
    game::load_road_data(app.asset_store, "TRACKS/TRACK1");
  } catch (const std::runtime_error& e) {
    spdlog::error("Cragmoor: no road for the first track: {}", e.what());
  }
}

void reset_race_options() { reset_select_options(); }

} // namespace tvl::cgm
