// The newer game's catch-up of trailing human cars.
#include "neov/catch_up.hpp"

#include "game/car_records.hpp"
#include "game/race_grouping.hpp"
#include "game/race_state.hpp"
#include "neov/link_slots.hpp"
#include "neov/track_progress.hpp"

#include <algorithm>

namespace tvl::neov {

namespace {

// Works out how much faster the trailing human cars run. A first pass over the active cars looks
// for the leading human's track distance, and a second moves each human car's factor a little
// towards 1 plus a boost that grows with its gap. Computer cars are passed over in both, and their
// targets are assigned after the factors have been updated or reset.
bool counts(const game::CarSimRecord& car) { return car.slot_kind == 2; }

// Bit 0 of the state flags of the link slot of the car's number.
bool link_flag(const game::CarSimRecord& car) {
  // The clamp keeps a car number outside 0..7 from indexing past the link slots.
  const auto slot = static_cast<std::size_t>(std::clamp<int>(car.car_number, 0, 7));
  return (link_slots[slot].state[link_state_flags] & 1) != 0;
}

} // namespace

void update_race_order() {
  if (game::catch_up_enabled != 0) {
    update_catchup_factors();
  } else {
    game::reset_catchup_factors();
  }
  game::assign_drone_targets();
}

void update_catchup_factors() {
  std::int32_t leader = -1;
  float lead = 0.0f;
  int counted = 0;
  for (const std::size_t c : game::active_race_slots()) {
    const game::CarSimRecord& car = game::car_sim_records[c];
    if (!counts(car)) continue;
    ++counted;
    const float d = update_car_track_distance(c);
    if (leader < 0) {
      leader = static_cast<std::int32_t>(c);
      lead = d;
    } else if (d > lead) {
      leader = static_cast<std::int32_t>(c);
      lead = d;
      if (!link_flag(car)) break;
    }
  }
  if (counted == 0) return;
  // A lone human has nobody to trail, so the factor returns to 1.0 at once, without smoothing.
  if (counted == 1) {
    game::car_sim_records[0].catch_up_factor = 1.0f;
    return;
  }
  const auto track = static_cast<std::size_t>(std::clamp<std::int32_t>(game::current_track, 0, 7));
  const double w = catch_up_boost[track];
  const double gap = catch_up_gap[track];
  for (const std::size_t c : game::active_race_slots()) {
    game::CarSimRecord& car = game::car_sim_records[c];
    if (!counts(car)) continue;
    const double behind = static_cast<double>(lead) - static_cast<double>(update_car_track_distance(c));
    // With a boost of 0.3 and a gap of 400, a car 200 behind gets 0.15 and one more than 400
    // behind gets 0.3.
    const double boost = behind > gap ? w : w * behind / gap;
    // Each call moves 3 percent of the way, so the car's pace doesn't jump: from 1.0 with a boost
    // of 0.15 the factor becomes 1.0045.
    car.catch_up_factor =
        static_cast<float>(0.97 * static_cast<double>(car.catch_up_factor) + 0.03 * (1.0 + boost));
  }
}

} // namespace tvl::neov
