// The sound board's 4 ms timer thread.
#include "audio/cgm/sound_timer.hpp"

#include "platform/precise_wait.hpp"
#include "platform/thread_name.hpp"
#include "platform/thread_priority.hpp"

#include <chrono>
#include <spdlog/spdlog.h>

namespace tvl::cgm {

// Calls back from a thread of its own at 4 ms ticks counted from a time base. start() launches the
// thread, and run() works out the current tick, calls back if it is new and sleeps until the next
// is due. stop() and resume() change atomics that run() checks, then wake it.
std::int64_t SoundTimer::now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SoundTimer::start(Callback callback) {
  if (running_.load() != 0) return;
  running_.store(1);
  // No real tick is -1, so the first pass calls back at once.
  last_tick_ = -1;
  time_base_ns_.store(now_ns());
  thread_ = std::thread([this, callback = std::move(callback)] {
    platform::set_current_thread_name("TvlCgmSoundTimer");
    platform::raise_thread_priority();
    // An exception that left the thread function would end the whole program.
    try {
      run(callback);
    } catch (const std::exception& e) {
      spdlog::error("Audio: The sound timer stopped after an error: {}", e.what());
      running_.store(0);
    }
  });
}

void SoundTimer::wake() {
  { const std::lock_guard lock(wake_lock_); }
  // Having held the lock, this notify cannot fall between the timer thread's last check and its
  // sleep and so be lost.
  wake_.notify_all();
}

void SoundTimer::stop() {
  running_.store(0);
  wake();
  if (thread_.joinable()) thread_.join();
}

void SoundTimer::resume() {
  // Set before the pause ends, so the thread does not count the paused time.
  time_base_ns_.store(now_ns());
  paused_.store(0);
  wake();
}

void SoundTimer::run(const Callback& callback) {
  // Each wake-up falls on a tick (or a resume or stop), never between two: the thread runs 250
  // times a second, for what a millisecond's poll found as early.
  platform::use_precise_timer_slack();
  std::unique_lock lock(wake_lock_);
  while (running_.load() != 0) {
    if (paused_.load() != 0) {
      wake_.wait(lock, [&] { return running_.load() == 0 || paused_.load() == 0; });
      continue;
    }
    const std::int64_t base = time_base_ns_.load();
    const std::int64_t ms = (now_ns() - base) / 1000000;
    // At 9 ms the tick is 2, the callback gets 1, and the next wake-up is due at 12 ms.
    const std::int64_t tick = ms / period_ms;
    current_tick_.store(tick);
    // Ticks missed by a late wake-up are not made up: going from 2 to 5 gives one callback.
    if (tick != last_tick_) {
      last_tick_ = tick;
      // Unlocked during the callback, so wake() need not wait for it to finish.
      lock.unlock();
      callback(static_cast<int>(ms % period_ms));
      lock.lock();
    }
    const auto due = std::chrono::steady_clock::time_point(
        std::chrono::nanoseconds(base + (tick + 1) * period_ms * std::int64_t{1000000}));
    wake_.wait_until(lock, due, [&] {
      return running_.load() == 0 || paused_.load() != 0 || time_base_ns_.load() != base;
    });
  }
}

} // namespace tvl::cgm
