// The finish of the newer game's split timing.
#include "neov/split_timing.hpp"

#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "neov/car_ticks.hpp"
#include "neov/game_modes.hpp"
#include "neov/track_progress.hpp"

#include <algorithm>

namespace tvl::neov {

float final_distance = 0.0f;

void reset_split_timing() {
  game::race_ended = 0;
  final_distance = 0.0f;
}

void update_split_timing() {
  if (game::game_mode != mode_race) return;
  if (final_distance == 0.0f) {
    const std::int32_t laps = explorer_race != 0 ? 99 : std::min<std::int32_t>(race_laps(), 99);
    if (laps <= 0 || lap_length() <= 0.0f) return;
    final_distance = start_line_distance() + static_cast<float>(laps) * lap_length();
  }
  for (std::size_t c = 0; c < game::race_car_count; ++c) {
    if (game::car_sim_records[c].active != 1 || !car_is_local(c)) continue;
    game::CarRaceRecord& race = game::car_race_records[c];
    if (race.race_time_ms != 0 || car_progress[c].distance <= final_distance) continue;
    race.race_time_ms = std::max(split_crossing_time(c, final_distance), 1);
    if (c == 0) hold_hud_assets = 1;
  }
}

std::int32_t split_crossing_time(std::size_t c, float x) {
  const CarProgress& p = car_progress[c];
  const float a = p.distance;
  const float a0 = p.previous_distance[0];
  std::int32_t t = game::countdown_elapsed();
  if (a > a0) {
    const auto now = static_cast<std::int32_t>(game::millisecond_clock.load());
    const float since = static_cast<float>(std::max(1, now - p.previous_ms[0]));
    t -= static_cast<std::int32_t>((a - x) * since / (a - a0));
  }
  return t;
}

} // namespace tvl::neov
