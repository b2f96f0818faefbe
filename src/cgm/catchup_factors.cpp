// The older game's catch-up of the human cars behind the leading human.
#include "cgm/catchup_factors.hpp"

#include "game/car_records.hpp"
#include "game/race_state.hpp"

#include <algorithm>

namespace tvl::cgm {

// Raises catch_up_factor for human cars by how far they trail the leading human. Each row, chosen
// by the track number clamped to 0..7, holds the largest boost and the gap at which it is reached.
// update_catchup_factors first finds the humans and their leader, then eases each factor toward
// its target.
const std::array<CatchupRow, 8> catchup_table{{
    {0.3f, 400.0f},
    {0.2f, 800.0f},
    {0.1f, 800.0f},
    {0.2f, 600.0f},
    {0.2f, 900.0f},
    {0.2f, 600.0f},
    {0.2f, 800.0f},
    {0.25f, 600.0f},
}};

void update_catchup_factors() {
  constexpr std::int16_t human_slot_kind = 2;
  std::array<std::size_t, game::race_car_count> humans{};
  std::size_t human_count = 0, leader = 0;
  for (const std::size_t i : game::active_race_slots()) {
    const game::CarSimRecord& sim = game::car_sim_records[i];
    if (sim.slot_kind != human_slot_kind) continue;
    if (human_count == 0 ||
        game::car_race_records[i].track_distance > game::car_race_records[leader].track_distance)
      leader = i;
    humans[human_count++] = i;
  }
  if (human_count == 1) {
    game::car_sim_records[0].catch_up_factor = 1.0f;
    return;
  }
  const CatchupRow& row = catchup_table[std::size_t(std::clamp(game::current_track, 0, 7))];
  const double a = game::car_race_records[leader].track_distance;
  for (std::size_t k = 0; k < human_count; ++k) {
    game::CarSimRecord& sim = game::car_sim_records[humans[k]];
    const double gap = a - double(game::car_race_records[humans[k]].track_distance);
    // On row 0 a gap of 200 gives 0.3 * 200 / 400 = 0.15; the leader's gap is 0, so its target is
    // 1.
    const double boost = gap > row.gap_scale ? row.boost : double(row.boost) * gap / row.gap_scale;
    // Moves 3% of the way per call: from 1.0 toward 1.15 the first step gives 1.0045.
    sim.catch_up_factor = float(0.97 * sim.catch_up_factor + 0.03 * (1.0 + boost));
  }
}

} // namespace tvl::cgm
