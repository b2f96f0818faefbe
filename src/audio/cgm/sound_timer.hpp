// The sound board's 4 ms timer: a thread that sleeps to each new 4 ms tick and calls back once
// per tick.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace tvl::cgm {

class SoundTimer {
public:
  // Takes the milliseconds within the current period.
  using Callback = std::function<void(int ms)>;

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
  void run(const Callback& callback);
  static std::int64_t now_ns();
  // Ends the timer thread's wait early, so it sees a stop or a resume at once.
  void wake();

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
  // The timer thread waits on wake_ for the next tick or for a change of the two bytes above;
  // wake_lock_ orders a change against the start of that wait.
  std::mutex wake_lock_;
  std::condition_variable wake_;
};

} // namespace tvl::cgm
