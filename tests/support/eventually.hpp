// Waiting in a test for what another thread does, and guarding a long run against a hang. A busy
// machine slows every step, so the limits here count the time the program had to run (see
// chance_clock.hpp), never wall time, and the guards count it from the last sign of progress,
// never from the start of the wait: a slow run goes on as long as it moves, a stuck one fails
// soon, in its own words, said the moment a guard sees it. The guards also keep within ctest's
// time limit, whose kill says nothing, however the machine starves the program.
#pragma once

#include "support/chance_clock.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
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

// A duration in whole seconds, for messages.
inline std::string whole_seconds(std::chrono::nanoseconds t) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(t).count());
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
    quiet_seen_ = std::chrono::nanoseconds(0);
  }
  // The time the program had to run since the work last moved on.
  std::chrono::nanoseconds quiet_time() { return quiet_seen_ = clock_.now() - since_; }
  bool stalled() { return quiet_time() >= quiet_; }
  // The wall time since the work last moved on, and the test process's age, at the last look.
  std::chrono::nanoseconds quiet_wall() const { return clock_.wall() - since_wall_; }
  std::chrono::nanoseconds age() const { return clock_.age(); }
  // "no progress while it had 120 s to run (300 s of wall time)"; for a watch that has not
  // stalled, how little the machine let the program run while the test's time ran out.
  std::string describe() const {
    if (quiet_seen_ >= quiet_)
      return "no progress while it had " + whole_seconds(quiet_) + " s to run (" +
             whole_seconds(quiet_wall()) + " s of wall time)";
    return "the test's time is nearly up (the process has run " + whole_seconds(age()) + " s of its " +
           whole_seconds(test_time_limit()) + " s) with no progress in the last " +
           whole_seconds(quiet_wall()) + " s of wall time, in which the machine let it run " +
           whole_seconds(quiet_seen_) + " s";
  }

private:
  std::chrono::nanoseconds quiet_;
  ChanceClock clock_;
  std::chrono::nanoseconds since_{0};
  std::chrono::nanoseconds since_wall_{0};
  std::chrono::nanoseconds quiet_seen_{0};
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

// The exit status of a test process that a hang guard ended, as timeout(1)'s.
constexpr int hung_test_status = 124;

// A hang guard's word on the test's error output the moment it is given, naming the test.
inline void say_hang(const std::string& verdict) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name =
      test == nullptr ? std::string("(no test)") : std::string(test->test_suite_name()) + "." + test->name();
  std::fprintf(stderr, "[ HANG GUARD ] %s: %s\n", name.c_str(), verdict.c_str());
  std::fflush(stderr);
}

// For a hang nothing in the process can end (a thread stuck holding what the test's own thread
// waits for): says the verdict and ends the process, which ctest reports as a failure with these
// words instead of killing it at its time limit without one. Nothing is torn down, as the stuck
// thread could not be joined, but the test's temporary folders are removed: a developer's machine
// would collect the data of every test a guard ended.
[[noreturn]] inline void end_hung_test(const std::string& verdict) {
  say_hang(verdict);
  remove_temp_dirs_left();
  std::fflush(stdout);
  std::_Exit(hung_test_status);
}

// A hang guard for a run of many steps. Once no step has reported progress while the program had
// `quiet` to run, or the test's process is out of time however the machine starved it
// (out_of_time_at), it says so at once and calls on_hang on its own thread, which must end the
// run so that the test goes on; stop(), once the run is over, fails the test naming the last step
// that finished. A run that on_hang cannot end (its thread waiting on a lock a stuck one holds) has
// the quiet time again, at most half a minute it had to run, and never past hard_stop_at: then the
// guard ends the process with its verdict.
class HangGuard {
public:
  HangGuard(std::string what, std::chrono::milliseconds quiet, std::function<void()> on_hang,
            ChanceClock clock = ChanceClock())
      : what_(std::move(what)),
        on_hang_(std::move(on_hang)),
        quiet_(quiet),
        watch_(quiet, std::move(clock)),
        thread_([this] { watch(); }) {}
  ~HangGuard() { stop(); }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

  // A step finished (or the work moved on): the quiet time starts again. Once the guard has fired
  // the verdict stands: the steps that still finish neither change it nor put the end off.
  void progress(std::string step = {}) {
    std::lock_guard lock(mutex_);
    if (fired_) return;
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
    if (fired_) ADD_FAILURE() << verdict_ << "; the hang guard ended the run";
  }
  bool fired() const { return fired_; }

private:
  void watch() {
    std::unique_lock lock(mutex_);
    while (!stopped_) {
      if (watch_.stalled() || watch_.age() >= out_of_time_at()) {
        fire(lock);
        return;
      }
      wake_.wait_for(lock, std::chrono::milliseconds(100));
    }
  }

  void fire(std::unique_lock<std::mutex>& lock) {
    verdict_ = what_ + ": " + watch_.describe() + " after " + std::to_string(steps_) +
               " steps (the last finished: " + (last_step_.empty() ? "none named" : last_step_) + ")";
    fired_ = true;
    say_hang(verdict_ + "; the hang guard ends the run");
    lock.unlock();
    on_hang_();
    lock.lock();
    const std::chrono::nanoseconds grace =
        std::min<std::chrono::nanoseconds>(quiet_, std::chrono::seconds(30));
    watch_.moved();
    while (!stopped_) {
      const std::chrono::nanoseconds waited = watch_.quiet_time();
      if (waited >= grace || watch_.age() >= hard_stop_at())
        end_hung_test(verdict_ + "; the run did not end in the " + whole_seconds(waited) +
                      " s it had to run (" + whole_seconds(watch_.quiet_wall()) +
                      " s of wall time) after the hang guard asked it to, the process " +
                      whole_seconds(watch_.age()) + " s into the test's " + whole_seconds(test_time_limit()) +
                      " s: the hang guard ends the process");
      wake_.wait_for(lock, std::chrono::milliseconds(100));
    }
  }

  std::string what_;
  std::function<void()> on_hang_;
  std::chrono::nanoseconds quiet_;
  std::mutex mutex_;
  std::condition_variable wake_;
  // The watch's thread and the steps' share these under mutex_; stop() reads them once the
  // watch has ended.
  StallWatch watch_;
  std::size_t steps_ = 0;
  std::string last_step_;
  std::string verdict_;
  bool stopped_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

} // namespace tvl::test
