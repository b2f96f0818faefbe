// The sound board's 4 ms timer: a thread that polls every millisecond and calls back once per
// new 4 ms tick.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace tvl::cgm {

class SoundTimer {
public:
  // Takes the milliseconds within the current period.
  using Callback = std::function<void(int ms)>;

  static constexpr int poll_interval_us = 1000;
  static constexpr int period_ms = 4;

  SoundTimer() = default;
  ~SoundTimer() { stop(); }
  SoundTimer(const SoundTimer&) = delete;
  SoundTimer& operator=(const SoundTimer&) = delete;

  // Does nothing while running.
  void start(Callback callback);
  void stop();
  // Board thread: the tick count stops, and restarts from 0 on resume.
  void pause() { paused_.store(1); }
  void resume();

  std::int64_t current_tick() const { return current_tick_.load(); }
  bool running() const { return running_.load() != 0; }

private:
  void run(Callback callback);
  static std::int64_t now_ns();

  std::thread thread_;
  // The timer thread's own.
  std::int64_t last_tick_ = -1;
  // Written by the timer thread, read by others.
  std::atomic<std::int64_t> current_tick_{0};
  // Written by the board thread on resume, read by the timer thread.
  std::atomic<std::int64_t> time_base_ns_{0};
  // Written by the board thread, read by the timer thread.
  std::atomic<std::uint8_t> running_{0};
  std::atomic<std::uint8_t> paused_{0};
};

} // namespace tvl::cgm
