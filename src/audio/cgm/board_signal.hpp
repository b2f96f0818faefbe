// What wakes Cragmoor's sound-board thread: one mutex and condition variable for every source
// of work.
#pragma once

#include <condition_variable>
#include <mutex>

namespace tvl::cgm {

class SoundHandler;

// What wakes the board thread. Each source bumps a handler's pending count and notifies with the
// mutex taken in between, so a bump cannot fall between the board's check and its wait.
struct BoardSignal {
  void wake(SoundHandler& handler);
  void wake_all();

  // The board thread holds it while it checks for work and while a handler runs.
  std::mutex mutex;
  std::condition_variable work;
};

} // namespace tvl::cgm
