// The game clock thread: keeps the shared game time current and takes each displayed frame's time.
#pragma once

#include "game/game_thread.hpp"

#include <chrono>
#include <cstdint>

namespace tvl::game {

class ClockThread {
public:
  ClockThread();
  ~ClockThread() {
    request_stop();
    join();
  }
  ClockThread(const ClockThread&) = delete;
  ClockThread& operator=(const ClockThread&) = delete;

  void start();
  void request_stop();
  void join() { thread_.join(); }
  bool is_running() const { return thread_.running(); }

private:
  void run();

  // Between frames the thread still steps the stored clocks this often (nothing needs it sooner).
  static constexpr std::chrono::milliseconds longest_wait{50};

  std::uint64_t period_us_;
  // Last, so the thread is joined before anything it reads goes.
  GameThread thread_;
};

} // namespace tvl::game
