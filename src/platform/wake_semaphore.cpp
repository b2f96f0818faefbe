// The wake-up semaphore on POSIX semaphores.
#include "platform/wake_semaphore.hpp"

#include <cerrno>
#include <ctime>

namespace tvl::platform {

// Wraps a process-private POSIX semaphore that starts at zero, so wait_for blocks until a post or
// until a deadline on the monotonic clock, which changes to the wall clock do not move.
WakeSemaphore::WakeSemaphore() { ::sem_init(&sem_, 0, 0); }

WakeSemaphore::~WakeSemaphore() { ::sem_destroy(&sem_); }

void WakeSemaphore::post() { ::sem_post(&sem_); }

bool WakeSemaphore::wait_for(std::chrono::milliseconds timeout) {
  timespec deadline{};
  ::clock_gettime(CLOCK_MONOTONIC, &deadline);
  // The nanoseconds must stay below one second or the wait is rejected, so the excess is carried:
  // 1500 ms from a tv_nsec of 700000000 gives 1200000000, which adds 1 + 1 seconds and leaves
  // 200000000.
  const long long ns = deadline.tv_nsec + static_cast<long long>(timeout.count() % 1000) * 1000000LL;
  deadline.tv_sec += static_cast<time_t>(timeout.count() / 1000 + ns / 1000000000LL);
  deadline.tv_nsec = static_cast<long>(ns % 1000000000LL);
  for (;;) {
    if (::sem_clockwait(&sem_, CLOCK_MONOTONIC, &deadline) == 0) return true;
    // A signal only restarts the wait; the deadline is absolute, so interruptions do not lengthen
    // it.
    if (errno != EINTR) return false;
  }
}

} // namespace tvl::platform
