// Shared game time: epoch and 10 µs ticks, the millisecond clock, real time, frame-time
// statistics and the single countdown both games use.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace tvl::game {

inline constexpr double arcade_frame_ms = 33.333333333333336;
inline constexpr std::size_t frame_time_window_capacity = 501;

// A clock value that the clock thread keeps current: while that thread runs, a read first counts
// in the time that has passed since the value was last brought up to date, so the value is as
// current as if the thread had stepped it at each change, and nobody wakes just to step it. A
// write stores the value as it stands (the resets; tests that set the clock by hand).
template <typename T>
class LiveClockValue {
public:
  constexpr explicit LiveClockValue(T value) : value_(value) {}
  LiveClockValue(const LiveClockValue&) = delete;
  LiveClockValue& operator=(const LiveClockValue&) = delete;

  T load(std::memory_order order = std::memory_order_seq_cst) const;
  void store(T value, std::memory_order order = std::memory_order_seq_cst) { value_.store(value, order); }
  T fetch_add(T delta, std::memory_order order = std::memory_order_seq_cst) {
    return value_.fetch_add(delta, order);
  }
  LiveClockValue& operator=(T value) {
    store(value);
    return *this;
  }
  LiveClockValue& operator+=(T delta) {
    fetch_add(delta);
    return *this;
  }
  operator T() const { return load(); }

  // The value as last brought up to date: the clock's own step reads and writes this.
  std::atomic<T>& stored() { return value_; }

private:
  std::atomic<T> value_;
};

template <>
std::int64_t LiveClockValue<std::int64_t>::load(std::memory_order order) const;
template <>
double LiveClockValue<double>::load(std::memory_order order) const;

// Game time in whole milliseconds, read by every thread; stepped by the clock thread's time and
// set by resets on the main thread.
extern LiveClockValue<std::int64_t> millisecond_clock;
// The millisecond clock as a game timestamp of the caller's width and sign: the timers built on
// it keep the arcade's 32-bit arithmetic, wrapping alike.
template <typename T = std::int32_t>
T now_ms() {
  return static_cast<T>(millisecond_clock.load());
}
// Real milliseconds since the last reset plus 65536; read by the UI as a timestamp.
extern LiveClockValue<double> real_time_ms;
// Displayed frames; written by the main thread, read by the clock thread.
extern std::atomic<std::uint64_t> frame_counter;
// Counts one displayed frame and wakes the clock thread, so the frame's time is taken at once.
void count_displayed_frame();

// Frame statistics written by the clock thread after each displayed frame.
extern std::atomic<double> frame_time_ms;
extern std::atomic<double> frame_time_s;
extern std::atomic<double> inverse_frame_time;
extern std::atomic<double> average_frame_time_ms;
extern std::atomic<double> display_frames_per_arcade_frame;
extern std::atomic<double> arcade_frames_per_display_frame;

// Countdown state. The frame code sets and extends the countdown while the simulation thread's
// ticks read it (the link layers' status and start records), so each value is atomic.
extern std::atomic<std::uint32_t> countdown_length_ms;
extern std::atomic<std::uint32_t> countdown_started_at_ms;
extern std::atomic<std::uint8_t> countdown_skipped_ms;

// Where the game clock reads steady time (nanoseconds on a monotonic scale). The program keeps
// the steady clock; tests and a game runner install their own to drive the clock tick by tick.
// Install one only while no clock thread runs; nullptr goes back to the steady clock.
using ClockSource = std::int64_t (*)();
void set_clock_source(ClockSource source);
std::int64_t steady_time_ns();

void reset_clocks();
void reset_clock_epoch();
void set_clock_tick_offset(std::int64_t offset);
void reset_millisecond_clock();
std::int64_t clock_elapsed_ns();
std::int64_t clock_ticks();
// Records keep clock-tick stamps in 32 bits, which wrap after about six hours of 10 µs ticks:
// a stamp is the clock's low 32 bits and the ticks since it are counted modulo 2^32, so the
// difference stays right however long the program runs.
constexpr std::int32_t tick_stamp(std::int64_t ticks) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(ticks));
}
constexpr std::int32_t ticks_since(std::int32_t stamp, std::int64_t ticks) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(ticks) - static_cast<std::uint32_t>(stamp));
}
void advance_clocks();
// The clock thread's wait: returns when a frame is counted, when wake_clock_thread is called, or
// after at most max_wait, whichever comes first.
void wait_for_clock_event(std::chrono::nanoseconds max_wait);
void wake_clock_thread();
// While set (by the clock thread, for its life), reads of the live clock values count in the time
// passed since the last step; while clear they read as stored.
void set_clocks_live(bool live);
double average_frame_time();
// Number of frame-time samples currently held (at most 501).
std::size_t frame_time_sample_count();

std::int32_t countdown_remaining();
std::uint32_t countdown_duration();
std::int64_t set_countdown(std::uint32_t length);
std::int64_t restart_countdown();
void set_countdown_with_carry(std::int32_t length);
std::uint32_t countdown_start_time();
std::int32_t countdown_elapsed();
void set_countdown_remaining(std::int32_t value);
void add_countdown_time(std::int32_t ms);
std::uint8_t countdown_skipped();
void set_countdown_skipped(std::int32_t value);
void increment_countdown_skipped();
bool countdown_expired();

} // namespace tvl::game
