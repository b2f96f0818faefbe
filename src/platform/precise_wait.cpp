// Deadline waits on Linux: an absolute sleep on the monotonic clock, then a short spin.
#include "platform/precise_wait.hpp"

#include <sys/prctl.h>

#include <cerrno>
#include <ctime>

namespace tvl::platform {

namespace {
// The stretch spun rather than slept: a wake-up with a 1 ns timer slack is late by tens of
// microseconds on an idle system, so this covers it; a thread woken later than this spins not at
// all. At 250 waits a second it costs at most 2.5% of a core.
constexpr auto spin_stretch = std::chrono::microseconds(100);
} // namespace

void use_precise_timer_slack() { ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

void wait_until(std::chrono::steady_clock::time_point due) {
  using clock = std::chrono::steady_clock;
  // libstdc++'s steady_clock is CLOCK_MONOTONIC, so its time points are the clock's own.
  const auto wake = due - spin_stretch;
  if (clock::now() < wake) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wake.time_since_epoch()).count();
    timespec at{};
    at.tv_sec = static_cast<time_t>(ns / 1000000000);
    at.tv_nsec = static_cast<long>(ns % 1000000000);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
  }
  while (clock::now() < due) {
  }
}

} // namespace tvl::platform
