// Entry points of the game: boot, per-frame step and simulation tick.
#include "neov/game_boot.hpp"

#include "game/runtime.hpp"
#include "platform/launch_timeline.hpp"
#include "audio/neov/sound_globals.hpp"
#include "game/boot_reset.hpp"
#include "game/camera_control.hpp"
#include "game/game_clock.hpp"
#include "game/lfsr32.hpp"
#include "game/live_settings.hpp"
#include "game/race_route.hpp"
#include "game/race_state.hpp"
#include "game/render_state.hpp"
#include "game/steering_model.hpp"
#include "game/version_text.hpp"
#include "game/tick_inputs.hpp"
#include "neov/attract_steps.hpp"
#include "neov/collision_world.hpp"
#include "neov/entry_phases.hpp"
#include "neov/player_table.hpp"
#include "neov/race_state.hpp"
#include "neov/record_globals.hpp"

namespace tvl::neov {

void boot_game(game::Runtime& app) {
  // The records are read from and saved to this folder from the sign-out at the end of the
  // reset on.
  records_save_folder = &app.save_data_folder;
  game::seed_lfsr(game::effects_lfsr);
  game::reset_boot_clocks();
  game::init_version_text();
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

void reset_game_state() { game::run_boot_resets(boot_resets()); }

void reset_game_systems(game::Runtime& app) {
  reset_game_state();
  game::reset_shared_systems(app.input);
  prepare_mode_assets(app, 0);
  game::reset_camera_projection();
  game::reset_camera_view();
  game::clear_overlay_images();
  reset_attract();
  game::game_mode = 0;
  sign_out_player();
}

void tick_frame(game::Runtime& app) {
  run_frame(app);
  game::count_displayed_frame();
}

} // namespace tvl::neov
