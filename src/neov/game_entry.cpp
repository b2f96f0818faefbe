// The newer game's entry table: what the shared game runtime calls of this game.
#include "game/game_entry.hpp"

#include "neov/front_end.hpp"
#include "neov/game_boot.hpp"
#include "neov/race_keypad.hpp"
#include "neov/race_state.hpp"
#include "neov/track_progress.hpp"

namespace tvl::neov {

namespace {

bool is_track_mirrored() { return mirror_track != 0; }

// A stuck car comes back from the point it last passed cleanly.
void reset_stuck_car(std::uint16_t car) { save_car_respawn_point(car, nullptr); }

} // namespace

const game::GameEntry entry_table{
    .boot = boot_game,
    .tick_frame = tick_frame,
    .simulation_tick = simulation_tick,
    .leave = leave_front_end,
    .reset_stuck_car = reset_stuck_car,
    .quit_race = quit_race,
    .is_track_mirrored = is_track_mirrored,
    .track_distance_at = track_distance_at,
    .is_view_facing_forward = is_view_facing_forward,
};

} // namespace tvl::neov
