// The loading-screen timer on the millisecond clock.
#include "game/loading_screen_timer.hpp"

#include "game/boot_reset.hpp"
#include "game/game_clock.hpp"

namespace tvl::game {

namespace {
// The clock when the screen came up; -1 when none is up.
std::int64_t started_at = -1;
// A session left while its screen was up (a file its load needed could not be read) must not
// leave it up for the next boot, whose race load would take it for its own and start the race
// without loading anything.
const BootValues loading_screen_boot_values{shared_boot_resets(), started_at};
} // namespace

void start_loading_screen_timer() { started_at = millisecond_clock.load(); }

void clear_loading_screen_timer() { started_at = -1; }

bool loading_screen_timer_running() { return started_at > 0; }

std::uint32_t loading_screen_elapsed_ms() {
  if (!loading_screen_timer_running()) return 0;
  return static_cast<std::uint32_t>(millisecond_clock.load() - started_at);
}

} // namespace tvl::game
