// The newer game's driver analysis.
#include "neov/driver_analysis.hpp"

#include "game/game_clock.hpp"
#include "game/race_state.hpp"

#include <atomic>
#include <cstdint>

namespace tvl::neov {

namespace {

// Called from the main thread and the simulation thread; one exchange keeps each call whole.
std::atomic<std::uint8_t> last_shifter_gear{0};

} // namespace

bool gear_changed() {
  const std::uint8_t gear = game::selected_gear.load();
  const std::uint8_t last = last_shifter_gear.exchange(gear);
  return gear != last && game::countdown_elapsed() >= 1000;
}

} // namespace tvl::neov
