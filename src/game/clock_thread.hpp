// The game clock thread: advances the shared game time every 100 µs.
#pragma once

#include "game/game_thread.hpp"

#include <cstdint>

namespace tvl::game {

class ClockThread {
public:
  ClockThread();
  ~ClockThread() = default;
  ClockThread(const ClockThread&) = delete;
  ClockThread& operator=(const ClockThread&) = delete;

  void start();
  void request_stop() { thread_.request_stop(); }
  void join() { thread_.join(); }
  bool is_running() const { return thread_.running(); }

private:
  void run();

  std::uint64_t period_us_;
  // Last, so the thread is joined before anything it reads goes.
  GameThread thread_;
};

} // namespace tvl::game
