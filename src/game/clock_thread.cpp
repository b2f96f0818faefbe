// The game clock thread: keeps the shared game time current and takes each displayed frame's time.
#include "game/clock_thread.hpp"

#include "game/game_clock.hpp"

#include <chrono>

namespace tvl::game {

ClockThread::ClockThread() : period_us_(100) {}

void ClockThread::start() {
  thread_.start("TvlGameClock", [this] { run(); });
}

void ClockThread::request_stop() {
  thread_.request_stop();
  wake_clock_thread();
}

void ClockThread::run() {
  std::this_thread::sleep_for(std::chrono::microseconds(period_us_));
  // The clocks' readers count in the time passed as they read, so the thread need not wake every
  // period to step them: it wakes to take each displayed frame's time as the frame is counted.
  set_clocks_live(true);
  while (thread_.running()) {
    advance_clocks();
    wait_for_clock_event(longest_wait);
  }
  set_clocks_live(false);
}

} // namespace tvl::game
