// The simulation thread: ticks the active game at its fixed rate under the simulation mutex.
#include "game/simulation_thread.hpp"

#include "core/app_globals.hpp"
#include "core/thread_check_blind.hpp"
#include "platform/precise_wait.hpp"
#include "platform/thread_priority.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>

namespace tvl::game {

thread_local const std::mutex* SimulationLock::held_ = nullptr;

SimulationLock::SimulationLock(std::mutex& mutex) {
  if (held_ == &mutex) return;
  mutex.lock();
  taken_ = &mutex;
  held_ = &mutex;
}

SimulationLock::~SimulationLock() {
  if (taken_ == nullptr) return;
  held_ = nullptr;
  taken_->unlock();
}

SimulationThread::SimulationThread(Runtime* owner, std::mutex& mutex, TickFunction tick)
    : owner_(owner), mutex_(mutex), tick_(std::move(tick)) {}

void SimulationThread::start() {
  if (thread_.running()) return;
  // The thread of a failed game has ended; a new start begins without the old failure.
  thread_.join();
  failed_.store(false);
  ticks_ = held_up_ = 0;
  wait_total_ns_ = wait_longest_ns_ = 0;
  {
    std::lock_guard lock(step_mutex_);
    steps_asked_ = steps_run_ = 0;
  }
  thread_.start("TvlSimulation", [this] { run(); });
}

void SimulationThread::request_stop() {
  thread_.request_stop();
  // Wakes a stepped thread waiting for its next step, and a step waiting for it.
  std::lock_guard lock(step_mutex_);
  step_changed_.notify_all();
}

bool SimulationThread::step(const std::function<void()>& waiting) {
  // The hand-over orders each tick against the frames around it, which the free-running thread
  // does not: hidden, ThreadSanitizer still sees what only the simulation mutex orders.
  const ThreadCheckBlind blind;
  std::unique_lock lock(step_mutex_);
  if (!stepped_ || !thread_.running()) return false;
  const std::uint64_t target = ++steps_asked_;
  step_changed_.notify_all();
  const auto ended = [&] { return steps_run_ >= target || !thread_.running(); };
  if (!waiting) {
    step_changed_.wait(lock, ended);
  } else {
    while (!step_changed_.wait_for(lock, std::chrono::milliseconds(100), ended)) {
      lock.unlock();
      waiting();
      lock.lock();
    }
  }
  return steps_run_ >= target && !failed_.load();
}

std::string SimulationThread::take_error() {
  if (!failed_.load()) return {};
  std::string message = std::move(error_);
  error_.clear();
  failed_.store(false);
  return message;
}

void SimulationThread::note_lock_wait(std::chrono::nanoseconds waited) {
  const std::int64_t ns = waited.count();
  ticks_.fetch_add(1, std::memory_order_relaxed);
  if (waited > lock_wait_noted) held_up_.fetch_add(1, std::memory_order_relaxed);
  wait_total_ns_.fetch_add(ns, std::memory_order_relaxed);
  if (ns > wait_longest_ns_.load(std::memory_order_relaxed))
    wait_longest_ns_.store(ns, std::memory_order_relaxed);
}

SimulationThread::LockWaits SimulationThread::lock_waits() const {
  return {ticks_.load(), held_up_.load(), std::chrono::nanoseconds(wait_total_ns_.load()),
          std::chrono::nanoseconds(wait_longest_ns_.load())};
}

std::int64_t SimulationThread::wait_period_us(std::uint8_t game, std::int64_t tick_us) {
  const std::int64_t p = tick_period_us(game) - tick_us;
  return p < 501 ? 500 : p;
}

SimulationThread::NextTick SimulationThread::next_tick(std::uint8_t game, TimePoint due, TimePoint started,
                                                       TimePoint ended) {
  using std::chrono::microseconds;
  const TimePoint scheduled = due + microseconds(tick_period_us(game));
  if (ended - scheduled > most_behind) {
    const auto tick_us = std::chrono::duration_cast<microseconds>(ended - started).count();
    const TimePoint from_tick = ended + microseconds(wait_period_us(game, tick_us));
    return {from_tick, from_tick};
  }
  return {scheduled, std::max(scheduled, ended + microseconds(500))};
}

SimulationThread::PaceClock SimulationThread::steady_pace() {
  return {[] { return std::chrono::steady_clock::now(); }, [](TimePoint due) { platform::wait_until(due); }};
}

bool SimulationThread::run_tick(std::uint8_t game, TimePoint& started_at) {
  try {
    const TimePoint asked = pace_clock_.now();
    std::lock_guard lock(mutex_);
    started_at = pace_clock_.now();
    note_lock_wait(started_at - asked);
    tick_(owner_, game);
    return true;
  } catch (const std::exception& e) {
    // Ending the process from here would lose the configuration and every open file; the
    // main loop sees the failure and goes back to the shell instead.
    spdlog::error("Simulation error occurred: {}", e.what());
    error_ = e.what();
    thread_.request_stop();
    failed_.store(true);
    return false;
  }
}

void SimulationThread::run_stepped() {
  // Blind to ThreadSanitizer everywhere but in the tick itself, as step() is.
  std::optional<ThreadCheckBlind> blind(std::in_place);
  std::unique_lock lock(step_mutex_);
  while (thread_.running()) {
    if (steps_run_ == steps_asked_) {
      // Timed, so a stop that does not come through request_stop (the thread object's own
      // teardown) still ends the loop.
      step_changed_.wait_for(lock, std::chrono::milliseconds(20));
      continue;
    }
    lock.unlock();
    blind.reset();
    TimePoint started_at;
    const bool ticked = run_tick(active_game.load(), started_at);
    blind.emplace();
    lock.lock();
    ++steps_run_;
    step_changed_.notify_all();
    if (!ticked) return;
  }
}

void SimulationThread::run() {
  if (stepped_) {
    run_stepped();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!thread_.running()) return;

  platform::use_precise_timer_slack();
  // The game's pace is the ticks' rate: on a machine whose every core is busy (the software
  // driver drawing a frame) an ordinary thread wakes milliseconds late. Best effort, as for the
  // audio threads.
  platform::raise_thread_priority();
  const TimePoint start = pace_clock_.now();
  NextTick next{start, start};
  while (thread_.running()) {
    const std::uint8_t game = active_game.load();
    TimePoint t0;
    if (!run_tick(game, t0)) return;
    next = next_tick(game, next.due, t0, pace_clock_.now());
    // Sleeping to the next tick's time, not spinning to it: the thread holds a core only for the
    // tick itself and the last few microseconds of the wait.
    pace_clock_.wait_until(next.at);
  }
}

} // namespace tvl::game
