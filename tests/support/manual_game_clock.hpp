// The game clock on a time source the test drives: steady time stands still until the test
// advances it, so clock tests assert exact values whatever the machine's load.
#pragma once

#include "game/game_clock.hpp"

#include <atomic>
#include <cstdint>

namespace tvl::test {

class ManualGameClock {
public:
  ManualGameClock() {
    now_ns_.store(start_ns);
    game::set_clock_source(&read);
  }
  ~ManualGameClock() { game::set_clock_source(nullptr); }
  ManualGameClock(const ManualGameClock&) = delete;
  ManualGameClock& operator=(const ManualGameClock&) = delete;

  void advance_ns(std::int64_t ns) { now_ns_.fetch_add(ns); }
  void advance_us(std::int64_t us) { advance_ns(us * 1000); }
  void advance_ms(double ms) { advance_ns(static_cast<std::int64_t>(ms * 1e6)); }

private:
  // Any point on the steady scale; the game clock counts from its own epoch.
  static constexpr std::int64_t start_ns = 1'000'000'000;
  static std::int64_t read() { return now_ns_.load(); }
  // Advanced by the test's thread, read by the clock thread.
  static inline std::atomic<std::int64_t> now_ns_{start_ns};
};

} // namespace tvl::test
