// The game clock thread: advances the shared game time every 100 µs.
#include "game/clock_thread.hpp"

#include "game/game_clock.hpp"

#include <chrono>

namespace tvl::game {

ClockThread::ClockThread() : period_us_(100) {}

void ClockThread::start() {
  thread_.start("TvlGameClock", [this] { run(); });
}

void ClockThread::run() {
  const auto period = std::chrono::microseconds(period_us_);
  std::this_thread::sleep_for(period);
  while (thread_.running()) {
    advance_clocks();
    std::this_thread::sleep_for(period);
  }
}

} // namespace tvl::game
