// The loading-screen timer both games keep while a loading screen is up.
#pragma once

#include <cstdint>

namespace tvl::game {

// Main thread.
void start_loading_screen_timer();
void clear_loading_screen_timer();
bool loading_screen_timer_running();
// Milliseconds since the timer started; 0 while it is not running.
std::uint32_t loading_screen_elapsed_ms();

} // namespace tvl::game
