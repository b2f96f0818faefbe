// The loading-screen timer on the millisecond clock.
#include "game/loading_screen_timer.hpp"

#include "game/game_clock.hpp"

namespace tvl::game {

namespace {
// The clock when the screen came up; -1 when none is up.
std::int64_t started_at = -1;
} // namespace

void start_loading_screen_timer() { started_at = millisecond_clock.load(); }

void clear_loading_screen_timer() { started_at = -1; }

bool loading_screen_timer_running() { return started_at > 0; }

std::uint32_t loading_screen_elapsed_ms() {
  if (!loading_screen_timer_running()) return 0;
  return static_cast<std::uint32_t>(millisecond_clock.load() - started_at);
}

} // namespace tvl::game
