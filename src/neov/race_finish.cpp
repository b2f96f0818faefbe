// Newer game's race finish calls used from outside its race code.
// The race flow that owns them is not here yet; an aborted race only leaves race mode.
#include "neov/race_finish.hpp"

#include "game/race_state.hpp"

namespace tvl::neov {

void finish_car_race(std::int32_t, std::int32_t, bool end) {
  if (end && (game::game_mode == 8 || game::game_mode == 10)) game::game_mode = 9;
}

} // namespace tvl::neov
