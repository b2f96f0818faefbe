// The resets both games' boots begin with.
#include "game/boot_reset.hpp"

#include "game/game_clock.hpp"
#include "game/render_state.hpp"
#include "game/scene_lighting.hpp"
#include "game/steering_model.hpp"
#include "game/tick_inputs.hpp"
#include "render/view_state.hpp"

namespace tvl::game {

void reset_boot_clocks() {
  // The steering model is reset before the input manager is attached to it.
  reset_steering_model();
  reset_clocks();
  frame_counter = 0;
}

void reset_shared_systems(InputManager& input) {
  reset_render_state();
  set_clear_color(0xFF7F7F7Fu);
  reset_steering_model();
  reset_wheel_force_state();
  latch_wheel_centre();
  attach_input_manager(input);
  zero_wheel_force();
}

} // namespace tvl::game

namespace tvl::game {

BootResetList& shared_boot_resets() {
  // Built on first use: the areas register while the program starts, before or after this file.
  static BootResetList list;
  return list;
}

void run_boot_resets(const BootResetList& game_list) {
  // The fog block is undone while the fog's values still say what it holds.
  clear_fog();
  shared_boot_resets().run();
  game_list.run();
}

} // namespace tvl::game
