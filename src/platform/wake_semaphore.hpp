// A wake-up that a thread posts without ever waiting itself: a counting semaphore over the
// system's own, whose post neither locks nor blocks.
#pragma once

#include <chrono>
#include <semaphore.h>

namespace tvl::platform {

class WakeSemaphore {
public:
  WakeSemaphore();
  ~WakeSemaphore();
  WakeSemaphore(const WakeSemaphore&) = delete;
  WakeSemaphore& operator=(const WakeSemaphore&) = delete;

  // Any thread: never blocks. A post before the wait is not lost.
  void post();
  // Returns after a post, or after timeout; true when a post was taken.
  bool wait_for(std::chrono::milliseconds timeout);

private:
  sem_t sem_;
};

} // namespace tvl::platform
