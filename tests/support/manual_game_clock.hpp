// The game clock on a time source the test drives: steady time stands still until the test
// advances it, so clock tests assert exact values whatever the machine's load.
#pragma once

#include "game/game_clock.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace tvl::test {

class ManualGameClock {
public:
  ManualGameClock() {
    now_ns_.store(start_ns);
    wall_start_ns_.store(0);
    game::set_clock_source(&read);
  }
  ~ManualGameClock() {
    game::set_clock_source(nullptr);
    wall_start_ns_.store(0);
  }
  ManualGameClock(const ManualGameClock&) = delete;
  ManualGameClock& operator=(const ManualGameClock&) = delete;

  void advance_ns(std::int64_t ns) { now_ns_.fetch_add(ns); }
  void advance_us(std::int64_t us) { advance_ns(us * 1000); }
  void advance_ms(double ms) { advance_ns(static_cast<std::int64_t>(ms * 1e6)); }
  // From now on the clock runs on in wall time from where the test left it (a benchmark that
  // reaches a scene step by step and then measures it free-running); advancing still adds.
  void follow_wall_time() { wall_start_ns_.store(wall_ns()); }

private:
  // Any point on the steady scale; the game clock counts from its own epoch.
  static constexpr std::int64_t start_ns = 1'000'000'000;
  static std::int64_t wall_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  static std::int64_t read() {
    const std::int64_t since = wall_start_ns_.load();
    return now_ns_.load() + (since == 0 ? 0 : wall_ns() - since);
  }
  // Advanced by the test's thread, read by the clock thread.
  static inline std::atomic<std::int64_t> now_ns_{start_ns};
  // 0 while the test drives the clock, else the wall time it began to follow.
  static inline std::atomic<std::int64_t> wall_start_ns_{0};
};

} // namespace tvl::test
