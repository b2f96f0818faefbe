// What wakes Cragmoor's sound-board thread: one semaphore for every source of work.
#pragma once

#include "platform/wake_semaphore.hpp"

#include <chrono>

namespace tvl::cgm {

class SoundHandler;

// Each source bumps a handler's pending count and posts; posting never waits, so a sender, the
// timer or the output thread is never held up by a handler the board is running. A post between
// the board's check for work and its wait is kept by the semaphore, so no wake is lost.
struct BoardSignal {
  void wake(SoundHandler& handler);
  void wake_all();
  // Board thread: sleeps until a wake, at most timeout.
  void wait(std::chrono::milliseconds timeout) { work.wait_for(timeout); }

  platform::WakeSemaphore work;
};

} // namespace tvl::cgm
