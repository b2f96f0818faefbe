// The newer game's route and computer-car set-up and its minimap next-lap flag.
#include "neov/drone_setup.hpp"

#include "game/car_dynamics.hpp"
#include "game/drone_control.hpp"
#include "game/game_clock.hpp"
#include "game/race_route.hpp"
#include "neov/checkpoint_gates.hpp"
#include "game/race_state.hpp"
#include "neov/car_ticks.hpp"
#include "neov/minimap.hpp"
#include "neov/section_distances.hpp"
#include "neov/split_timing.hpp"

#include <algorithm>

namespace tvl::neov {

namespace {
std::int16_t marked_checkpoint = 0;
}

void set_up_race_route(bool explorer) {
  game::race_ended = 0;
  game::race_time_budget = {};
  build_checkpoint_gates();
  game::race_route.laps = static_cast<std::int16_t>(explorer ? 99 : race_laps());
  // A short race on a generous difficulty can leave less checkpoint time than the start gives:
  // the budget never goes below nothing.
  game::race_time_budget.total =
      std::max(0, game::scale_checkpoint_bonuses(game::race_route.laps, race_difficulty()));
  update_map_lap_marker(0, game::race_route.lap_checkpoint);
  plan_section_distances();
}

void reset_drone_routes() {
  // The newer game's tracks are never raced mirrored through their path data.
  game::setup_drone_paths(false);
  section_distance_table.start_time = static_cast<std::int32_t>(game::millisecond_clock.load());
  section_distance_table.current_entry = -1;
  race_splits.best = 0;
}

void update_map_lap_marker(std::int32_t phase, std::int32_t value) {
  if (value == -1) value = game::race_route.laps;
  if (phase == 0) {
    marked_checkpoint = std::int16_t(value);
  } else if (phase == 2) {
    const game::CheckpointTrack& t = game::race_checkpoints;
    if (t.checkpoints && marked_checkpoint >= 0 && marked_checkpoint < t.count) {
      const game::CheckpointRecord& c = t.checkpoints[std::size_t(marked_checkpoint)];
      set_checkpoint_marker(c.position.x, c.position.z, value >= 2 || game::demo_race != 0 ? 1 : 0);
    }
    game::lap_marker_number = std::int16_t(value);
  }
}

} // namespace tvl::neov
