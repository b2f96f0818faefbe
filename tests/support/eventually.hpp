// Waiting in a test for what another thread does, and guarding a long run against a hang. A busy
// machine slows every step, so the limits here count from the last sign of progress, never from
// the start of the wait: a slow run goes on as long as it moves, a stuck one fails soon, in its
// own words.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tvl::test {

// Polls every 2 ms until done holds or the limit has passed, and says whether it held. A busy
// machine may take long, so the default limit is generous; it only matters when the test fails.
template <class F>
bool eventually(F&& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The same for a wait whose work shows how far it has got: `progress` returns a value that
// changes while the work moves (a count of frames, ticks, finished loads). It gives up only
// once that value has stood still for `quiet`, however long the whole wait took.
template <class F, class P>
bool eventually_while_moving(F&& done, P&& progress,
                             std::chrono::milliseconds quiet = std::chrono::seconds(60)) {
  auto seen = progress();
  auto moved = std::chrono::steady_clock::now();
  while (!done()) {
    const auto now = std::chrono::steady_clock::now();
    if (const auto value = progress(); value != seen) {
      seen = value;
      moved = now;
    } else if (now - moved > quiet) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A hang guard for a run of many steps in wall time: once no step has reported progress for
// `quiet`, it calls on_hang on its own thread (which must end the run, so that the test goes on)
// and, when the run is over (stop), fails the test naming the last step that finished.
class HangGuard {
public:
  HangGuard(std::string what, std::chrono::milliseconds quiet, std::function<void()> on_hang)
      : what_(std::move(what)), quiet_(quiet), on_hang_(std::move(on_hang)), thread_([this] { watch(); }) {}
  ~HangGuard() { stop(); }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

  // A step finished (or the work moved on): the quiet time starts again.
  void progress(std::string step = {}) {
    std::lock_guard lock(mutex_);
    last_ = std::chrono::steady_clock::now();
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
      ADD_FAILURE() << what_ << ": no progress for " << quiet_.count() / 1000 << " s after " << steps_
                    << " steps (the last finished: " << (last_step_.empty() ? "none named" : last_step_)
                    << "); the hang guard ended the run";
  }
  bool fired() const { return fired_; }

private:
  void watch() {
    std::unique_lock lock(mutex_);
    while (!stopped_) {
      const auto due = last_ + quiet_;
      if (std::chrono::steady_clock::now() >= due) {
        fired_ = true;
        lock.unlock();
        on_hang_();
        return;
      }
      wake_.wait_until(lock, due);
    }
  }

  std::string what_;
  std::chrono::milliseconds quiet_;
  std::function<void()> on_hang_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
  std::size_t steps_ = 0;
  std::string last_step_;
  bool stopped_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

} // namespace tvl::test
