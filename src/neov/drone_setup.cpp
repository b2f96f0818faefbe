// The newer game's route and computer-car set-up and its minimap next-lap flag.
#include "neov/drone_setup.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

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
const game::BootValues drone_setup_boot_values{boot_resets(), marked_checkpoint};
} // namespace

void set_up_race_route(bool explorer) {
  game::race_ended = 0;
  game::race_time_budget = {};
  build_checkpoint_gates();
  plan_race_checkpoints(explorer);
}

void plan_race_checkpoints(bool explorer) {
  game::race_route.laps = static_cast<std::int16_t>(explorer ? 99 : race_laps());
  const std::int16_t finish = game::race_route.lap_checkpoint;
  const game::CheckpointTrack& gates = game::race_checkpoints;
  const auto gate = [&gates](std::int16_t c) -> game::CheckpointRecord* {
    return gates.checkpoints != nullptr && c >= 0 && c < gates.count ? &gates.checkpoints[std::size_t(c)]
                                                                     : nullptr;
  };
  // One lap's times from a gate round to the finish gate, the finish's own included; a walk that
  // never meets the finish stops after one round of the gates.
  const auto lap_time = [&](std::int16_t from, bool later) {
    float sum = 0.0f;
    std::int16_t c = from;
    for (std::int32_t steps = 0; steps <= gates.count; ++steps) {
      c = game::next_checkpoint_index(c);
      const game::CheckpointRecord* g = gate(c);
      if (g == nullptr) break;
      sum += later ? g->later_lap_bonus : g->first_lap_bonus;
      if (c == finish) break;
    }
    return sum;
  };
  const std::int32_t laps = game::race_route.laps;
  const float total = lap_time(0, false) + (laps >= 2 ? float(laps - 1) * lap_time(finish, true) : 0.0f);
  const std::size_t k = std::min<std::size_t>(race_difficulty(), 7);
  // A short race on a generous difficulty can leave less checkpoint time than the start gives:
  // the budget never goes below nothing.
  const auto budget = std::max(
      0, static_cast<std::int32_t>(total - game::race_route.time_base[k] + game::race_route.start_time[k]));
  game::race_time_budget.total = budget;
  // The gates share the budget: their times over the race add up to it.
  const float scale = total > 0.0f ? float(budget) / total : 1.0f;
  for (std::int16_t c = 0; c < gates.count; ++c) {
    game::CheckpointRecord& g = *gate(c);
    g.first_lap_bonus *= scale;
    g.later_lap_bonus *= scale;
  }
  update_map_lap_marker(0, finish);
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
