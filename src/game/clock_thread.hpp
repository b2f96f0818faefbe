// The game clock thread: advances the shared game time every 100 µs.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace tvl::game {

class ClockThread {
public:
  ClockThread();
  ~ClockThread();
  ClockThread(const ClockThread&) = delete;
  ClockThread& operator=(const ClockThread&) = delete;

  void start();
  void request_stop();
  void join();
  bool is_running() const { return running_.load(); }

private:
  void run();

  std::uint64_t period_us_;
  std::thread thread_;
  // Written by the main thread, polled by the clock thread on every pass.
  std::atomic<bool> running_{false};
};

} // namespace tvl::game
