// The older game's entry table: what the shared game runtime calls of this game.
#include "game/game_entry.hpp"

#include "cgm/car_path_progress.hpp"
#include "cgm/car_reset.hpp"
#include "cgm/best_times_file.hpp"
#include "cgm/car_sounds.hpp"
#include "cgm/game_boot.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/hud_layout.hpp"
#include "cgm/race_hud.hpp"
#include "cgm/road_wheel_cache.hpp"
#include "cgm/simulation_tick.hpp"
#include "cgm/sound_calls.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"

namespace tvl::cgm {

namespace {

void stop_car_sounds(std::int32_t car_index) {
  stop_car_surface_sounds(car_index);
  if (car_index == 0) reset_impact_sounds();
}

// A stuck car goes back onto the road from where it stands, as after a crash.
void reset_stuck_car(std::uint16_t car) { reset_car_to_path(2, car); }

} // namespace

const game::GameEntry entry_table{
    .boot = boot_game,
    .tick_frame = tick_frame,
    .simulation_tick = simulation_tick,
    // The game's best-times saves reach the disk before it goes or the program ends.
    .leave = wait_for_best_times_saves,
    .reset_road_wheel_cache = reset_wheel_road_cache,
    .stop_car_sounds = stop_car_sounds,
    .advance_car_path_progress = advance_car_path_progress,
    .reset_stuck_car = reset_stuck_car,
    .quit_race = quit_race,
    .update_hud_layout = update_hud_layout,
    .update_hud_anchors = update_hud_anchors,
    .play_sound_call = [](std::uint16_t call) { play_sound_call(call); },
    .restart_race_notices = stamp_checkpoint_time,
};

} // namespace tvl::cgm
