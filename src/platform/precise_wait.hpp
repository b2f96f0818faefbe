// Waiting for a deadline to within a few microseconds without holding a core.
#pragma once

#include <chrono>

namespace tvl::platform {

// Makes the calling thread's timed waits end as close to their time as the system allows (Linux
// otherwise lets a sleep run up to 50 µs long to batch wake-ups). Call once on a pacing thread.
void use_precise_timer_slack();

// Waits until due: sleeps to just before it, then spins the last stretch, so a pacing loop meets
// its deadline as exactly as a spin would while using a core for a few percent of the wait. Returns
// at once when due has passed.
void wait_until(std::chrono::steady_clock::time_point due);

} // namespace tvl::platform
