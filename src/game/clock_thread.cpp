// The game clock thread: advances the shared game time every 100 µs.
#include "game/clock_thread.hpp"

#include "game/game_clock.hpp"

#include <chrono>

namespace tvl::game {

ClockThread::ClockThread() : period_us_(100) {}

ClockThread::~ClockThread() {
  if (running_.load()) {
    request_stop();
    join();
  }
  // A thread that was told to stop earlier but never joined.
  if (thread_.joinable()) thread_.join();
}

void ClockThread::start() {
  if (running_.load()) return;
  // A thread that ended after request_stop must be joined before a new one starts.
  if (thread_.joinable()) thread_.join();
  running_.store(true);
  try {
    thread_ = std::thread([this] { run(); });
  } catch (...) {
    running_.store(false);
    throw;
  }
}

void ClockThread::request_stop() { running_.store(false); }

void ClockThread::join() {
  if (thread_.joinable()) thread_.join();
}

void ClockThread::run() {
  const auto period = std::chrono::microseconds(period_us_);
  std::this_thread::sleep_for(period);
  while (running_.load()) {
    advance_clocks();
    std::this_thread::sleep_for(period);
  }
}

} // namespace tvl::game
