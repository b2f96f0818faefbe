// Waiting in a test for what another thread does, and guarding a long run against a hang. A busy
// machine slows every step, so the limits here count the time the program had to run (see
// chance_clock.hpp), never wall time, and the guards count it from the last sign of progress,
// never from the start of the wait: a slow run goes on as long as it moves, a stuck one fails
// soon, in its own words.
#pragma once

#include "support/chance_clock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tvl::test {

// Polls every 2 ms until done holds or the program has had `limit` to run, and says whether it
// held. The default limit is generous; it only matters when the test fails.
template <class F>
bool eventually(F&& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  // Looking at the threads costs more than most checks: only a wait does.
  if (done()) return true;
  ChanceClock clock;
  while (!done()) {
    if (clock.now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// How long a program's work has stood still: the time the program had to run since it last moved
// on. Stalled once that reaches `quiet`.
class StallWatch {
public:
  explicit StallWatch(std::chrono::nanoseconds quiet, ChanceClock clock = ChanceClock())
      : quiet_(quiet), clock_(std::move(clock)) {}

  // The work moved on: the quiet time starts again.
  void moved() {
    since_ = clock_.now();
    since_wall_ = clock_.wall();
  }
  bool stalled() { return clock_.now() - since_ >= quiet_; }
  // "no progress while it had 120 s to run (300 s of wall time)".
  std::string describe() const {
    const auto s = [](std::chrono::nanoseconds t) {
      return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(t).count());
    };
    return "no progress while it had " + s(quiet_) + " s to run (" + s(clock_.wall() - since_wall_) +
           " s of wall time)";
  }

private:
  std::chrono::nanoseconds quiet_;
  ChanceClock clock_;
  std::chrono::nanoseconds since_{0};
  std::chrono::nanoseconds since_wall_{0};
};

// The same for a wait whose work shows how far it has got: `progress` returns a value that
// changes while the work moves (a count of frames, ticks, finished loads). It gives up only
// once that value has stood still while the program had `quiet` to run, however long the whole
// wait took. `clock` watches the process that does the work (a program the test started).
template <class F, class P>
bool eventually_while_moving(F&& done, P&& progress,
                             std::chrono::milliseconds quiet = std::chrono::seconds(60),
                             std::optional<ChanceClock> clock = std::nullopt) {
  // Looking at the threads costs more than most checks: only a wait does.
  if (done()) return true;
  StallWatch watch(quiet, clock ? std::move(*clock) : ChanceClock());
  auto seen = progress();
  while (!done()) {
    if (auto value = progress(); value != seen) {
      seen = std::move(value);
      watch.moved();
    } else if (watch.stalled()) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A hang guard for a run of many steps: once no step has reported progress while the program
// had `quiet` to run, it calls on_hang on its own thread (which must end the run, so that the
// test goes on) and, when the run is over (stop), fails the test naming the last step that
// finished.
class HangGuard {
public:
  HangGuard(std::string what, std::chrono::milliseconds quiet, std::function<void()> on_hang,
            ChanceClock clock = ChanceClock())
      : what_(std::move(what)),
        on_hang_(std::move(on_hang)),
        watch_(quiet, std::move(clock)),
        thread_([this] { watch(); }) {}
  ~HangGuard() { stop(); }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

  // A step finished (or the work moved on): the quiet time starts again.
  void progress(std::string step = {}) {
    std::lock_guard lock(mutex_);
    watch_.moved();
    ++steps_;
    if (!step.empty()) last_step_ = std::move(step);
  }
  // Ends the watch; reports a hang as the test's failure. Call it once the run is over.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return;
      stopped_ = true;
    }
    wake_.notify_all();
    thread_.join();
    if (fired_)
      ADD_FAILURE() << what_ << ": " << hang_ << " after " << steps_
                    << " steps (the last finished: " << (last_step_.empty() ? "none named" : last_step_)
                    << "); the hang guard ended the run";
  }
  bool fired() const { return fired_; }

private:
  void watch() {
    std::unique_lock lock(mutex_);
    while (!stopped_) {
      if (watch_.stalled()) {
        hang_ = watch_.describe();
        fired_ = true;
        lock.unlock();
        on_hang_();
        return;
      }
      wake_.wait_for(lock, std::chrono::milliseconds(100));
    }
  }

  std::string what_;
  std::function<void()> on_hang_;
  std::mutex mutex_;
  std::condition_variable wake_;
  // The watch's thread and the steps' share these under mutex_; stop() reads them once the
  // watch has ended.
  StallWatch watch_;
  std::size_t steps_ = 0;
  std::string last_step_;
  std::string hang_;
  bool stopped_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

} // namespace tvl::test
