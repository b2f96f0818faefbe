// Shared game time: epoch and 10 µs ticks, the millisecond clock, real time, frame-time
// statistics and the single countdown both games use.
#include "game/game_clock.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>

namespace tvl::game {

LiveClockValue<std::int64_t> millisecond_clock{65536};
LiveClockValue<double> real_time_ms{65536.0};
std::atomic<std::uint64_t> frame_counter{0};
std::atomic<double> frame_time_ms{0.0};
std::atomic<double> frame_time_s{0.0};
std::atomic<double> inverse_frame_time{0.0};
std::atomic<double> average_frame_time_ms{0.0};
std::atomic<double> display_frames_per_arcade_frame{0.0};
std::atomic<double> arcade_frames_per_display_frame{0.0};

std::atomic<std::uint32_t> countdown_length_ms{0};
std::atomic<std::uint32_t> countdown_started_at_ms{0};
std::atomic<std::uint8_t> countdown_skipped_ms{0};

namespace {

constexpr std::int64_t epoch_unset = std::numeric_limits<std::int64_t>::min();

std::atomic<std::int64_t> clock_epoch_ns{epoch_unset};
std::atomic<std::int64_t> clock_tick_offset{0};

// The advance step (clock thread) and the resets (main thread) both rewrite these; the
// lock keeps a reset from interleaving with a half-done advance.
std::mutex clock_state_lock;
std::int64_t last_sample = 0;
std::uint64_t remainder_ns = 0;
double last_frame_mark = 65536.0;
std::uint64_t last_seen_frame_count = 0;

// Set by the clock thread while it runs; read by every reader of the live clock values.
std::atomic<bool> clocks_live{false};
// Steady time of the last reset, the origin of the real-time clock: written by the resets under
// clock_state_lock, read by every reader of the real-time clock.
std::atomic<std::int64_t> real_time_base_ns{0};
// Steady time at which the millisecond clock is next due to change: written under
// clock_state_lock, read by every reader of the millisecond clock to see whether to step it.
std::atomic<std::int64_t> next_millisecond_due_ns{std::numeric_limits<std::int64_t>::min()};

// Counts the events that end the clock thread's wait early (a displayed frame, a stop): written
// by the main thread, waited on by the clock thread, both under clock_wake_lock.
std::mutex clock_wake_lock;
std::condition_variable clock_wake;
std::uint64_t clock_wake_events = 0;

// Frame-time ring: touched only by the clock thread (and by nobody else).
std::array<double, frame_time_window_capacity> frame_ring{};
std::size_t ring_start = 0;
std::size_t ring_count = 0;

std::int64_t steady_clock_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Set by the main thread while no clock thread runs; read by every thread.
std::atomic<ClockSource> clock_source{steady_clock_ns};

std::uint32_t clock_low() {
  return static_cast<std::uint32_t>(millisecond_clock.load(std::memory_order_relaxed));
}

std::int64_t elapsed_at(std::int64_t reading) {
  std::int64_t epoch = clock_epoch_ns.load();
  if (epoch == epoch_unset) {
    if (clock_epoch_ns.compare_exchange_strong(epoch, reading)) epoch = reading;
  }
  return reading - epoch;
}

// Counts the whole milliseconds passed since the last step into the millisecond clock and keeps
// the rest for the next. Called with clock_state_lock held.
void step_millisecond_clock(std::int64_t reading) {
  const std::int64_t now = elapsed_at(reading);
  const double e = static_cast<double>(now - last_sample + static_cast<std::int64_t>(remainder_ns));
  const auto whole = static_cast<std::uint64_t>(std::max(0.0, e * 1e-6));
  millisecond_clock.stored().fetch_add(static_cast<std::int64_t>(whole), std::memory_order_relaxed);
  remainder_ns = static_cast<std::uint64_t>(std::max(0.0, static_cast<double>(whole) * -1000000.0 + e));
  last_sample = now;
  next_millisecond_due_ns.store(reading + 1000000 - static_cast<std::int64_t>(remainder_ns),
                                std::memory_order_relaxed);
}

double real_time_at(std::int64_t reading) {
  return static_cast<double>(reading - real_time_base_ns.load(std::memory_order_relaxed)) / 1e6 + 65536.0;
}

} // namespace

template <>
std::int64_t LiveClockValue<std::int64_t>::load(std::memory_order order) const {
  if (clocks_live.load(std::memory_order_relaxed) &&
      steady_time_ns() >= next_millisecond_due_ns.load(std::memory_order_relaxed)) {
    std::lock_guard lock(clock_state_lock);
    step_millisecond_clock(steady_time_ns());
  }
  return value_.load(order);
}

template <>
double LiveClockValue<double>::load(std::memory_order order) const {
  if (clocks_live.load(std::memory_order_relaxed)) return real_time_at(steady_time_ns());
  return value_.load(order);
}

void set_clocks_live(bool live) {
  if (!live) {
    // The values stand still from here at the time they reached, as a last step leaves them.
    std::lock_guard lock(clock_state_lock);
    const std::int64_t reading = steady_time_ns();
    step_millisecond_clock(reading);
    real_time_ms.store(real_time_at(reading), std::memory_order_relaxed);
  }
  clocks_live.store(live);
}

void wake_clock_thread() {
  {
    std::lock_guard lock(clock_wake_lock);
    ++clock_wake_events;
  }
  clock_wake.notify_one();
}

void set_clock_source(ClockSource source) {
  clock_source.store(source != nullptr ? source : steady_clock_ns);
}

std::int64_t steady_time_ns() { return clock_source.load()(); }

void reset_clocks() {
  reset_clock_epoch();
  set_clock_tick_offset(0);
  reset_millisecond_clock();
}

void reset_clock_epoch() { clock_epoch_ns.store(epoch_unset); }

void set_clock_tick_offset(std::int64_t offset) { clock_tick_offset.store(offset); }

void reset_millisecond_clock() {
  std::lock_guard lock(clock_state_lock);
  const std::int64_t reading = steady_time_ns();
  millisecond_clock.store(65536, std::memory_order_relaxed);
  last_sample = elapsed_at(reading);
  remainder_ns = 0;
  next_millisecond_due_ns.store(reading + 1000000, std::memory_order_relaxed);
  real_time_base_ns.store(reading, std::memory_order_relaxed);
  real_time_ms.store(65536.0, std::memory_order_relaxed);
  // The mark goes back with the real-time clock; otherwise the first sample after a
  // reset would be the new time minus a mark from before it (negative).
  last_frame_mark = 65536.0;
}

std::int64_t clock_elapsed_ns() { return elapsed_at(steady_time_ns()); }

std::int64_t clock_ticks() { return clock_tick_offset.load() + clock_elapsed_ns() / 10000; }

void advance_clocks() {
  std::lock_guard lock(clock_state_lock);
  step_millisecond_clock(steady_time_ns());
  const double real = real_time_at(steady_time_ns());
  real_time_ms.store(real, std::memory_order_relaxed);

  const std::uint64_t frames = frame_counter.load(std::memory_order_relaxed);
  if (frames == last_seen_frame_count) return;
  last_seen_frame_count = frames;

  // Samples outside 0..33.3 ms would make the mean zero or negative and the factors
  // below divide by it.
  const double ft = std::clamp(real - last_frame_mark, 0.0, arcade_frame_ms);
  frame_time_ms.store(ft, std::memory_order_relaxed);
  frame_time_s.store(0.001 * ft, std::memory_order_relaxed);
  inverse_frame_time.store(ft > 0.0 ? 1.0 / ft : 0.0, std::memory_order_relaxed);

  if (ring_count == frame_time_window_capacity) {
    frame_ring[ring_start] = ft;
    ring_start = (ring_start + 1) % frame_time_window_capacity;
  } else {
    frame_ring[(ring_start + ring_count) % frame_time_window_capacity] = ft;
    ++ring_count;
  }

  double m = average_frame_time_ms.load(std::memory_order_relaxed);
  if (ring_count == frame_time_window_capacity) {
    const double o = frame_ring[ring_start];
    if (ft < o)
      m -= (o - ft) / 500.0;
    else if (ft > o)
      m += (ft - o) / 500.0;
  } else {
    const auto n = static_cast<double>(ring_count);
    if (ft < m)
      m -= (m - ft) / n;
    else if (ft > m)
      m += (ft - m) / n;
  }
  average_frame_time_ms.store(m, std::memory_order_relaxed);
  if (m > 0.0) {
    display_frames_per_arcade_frame.store(arcade_frame_ms / m, std::memory_order_relaxed);
    arcade_frames_per_display_frame.store(m / arcade_frame_ms, std::memory_order_relaxed);
  }
  last_frame_mark = real;
}

void count_displayed_frame() {
  frame_counter.fetch_add(1);
  wake_clock_thread();
}

void wait_for_clock_event(std::chrono::nanoseconds max_wait) {
  // Taken first: an event from here on ends the wait, and one before it shows in the frame count.
  std::unique_lock wake_lock(clock_wake_lock);
  const std::uint64_t seen = clock_wake_events;
  wake_lock.unlock();
  {
    std::lock_guard lock(clock_state_lock);
    if (frame_counter.load(std::memory_order_relaxed) != last_seen_frame_count) return;
  }
  wake_lock.lock();
  clock_wake.wait_for(wake_lock, max_wait, [&] { return clock_wake_events != seen; });
}

double average_frame_time() { return average_frame_time_ms.load(std::memory_order_relaxed); }

std::size_t frame_time_sample_count() {
  std::lock_guard lock(clock_state_lock);
  return ring_count;
}

std::int32_t countdown_remaining() {
  return static_cast<std::int32_t>(countdown_length_ms + countdown_started_at_ms - clock_low() -
                                   countdown_skipped_ms);
}

std::uint32_t countdown_duration() { return countdown_length_ms; }

std::int64_t set_countdown(std::uint32_t length) {
  countdown_length_ms = length;
  return restart_countdown();
}

std::int64_t restart_countdown() {
  const std::int64_t now = millisecond_clock.load(std::memory_order_relaxed);
  countdown_started_at_ms = static_cast<std::uint32_t>(now);
  countdown_skipped_ms = 0;
  return now;
}

void set_countdown_with_carry(std::int32_t length) {
  // The carried time lengthens the new countdown; its start stays now, since the race time is
  // counted from it.
  const std::int64_t carried = std::int64_t{length} + countdown_remaining() - 1000;
  set_countdown(static_cast<std::uint32_t>(std::clamp<std::int64_t>(carried, 0, UINT32_MAX)));
}

std::uint32_t countdown_start_time() { return countdown_started_at_ms; }

std::int32_t countdown_elapsed() { return static_cast<std::int32_t>(clock_low() - countdown_started_at_ms); }

void set_countdown_remaining(std::int32_t value) {
  countdown_length_ms = static_cast<std::uint32_t>(value) + static_cast<std::uint32_t>(countdown_elapsed());
}

void add_countdown_time(std::int32_t ms) { countdown_length_ms += static_cast<std::uint32_t>(ms); }

std::uint8_t countdown_skipped() { return countdown_skipped_ms; }

void set_countdown_skipped(std::int32_t value) { countdown_skipped_ms = static_cast<std::uint8_t>(value); }

void increment_countdown_skipped() { ++countdown_skipped_ms; }

bool countdown_expired() { return countdown_remaining() <= 0; }

} // namespace tvl::game
