// Shared game time: epoch and 10 µs ticks, the millisecond clock, real time, frame-time
// statistics and the single countdown both games use.
#pragma once

#include <atomic>
#include <cstdint>

namespace tvl::game {

inline constexpr double arcade_frame_ms = 33.333333333333336;
inline constexpr std::size_t frame_time_window_capacity = 501;

// Written by the clock thread (and by resets on the main thread); read by every thread.
extern std::atomic<std::int64_t> millisecond_clock;
// The millisecond clock as a game timestamp of the caller's width and sign: the timers built on
// it keep the arcade's 32-bit arithmetic, wrapping alike.
template <typename T = std::int32_t>
T now_ms() {
  return static_cast<T>(millisecond_clock.load());
}
// Real milliseconds since the last reset plus 65536; read by the UI as a timestamp.
extern std::atomic<double> real_time_ms;
// Displayed frames; written by the main thread, read by the clock thread.
extern std::atomic<std::uint64_t> frame_counter;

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
