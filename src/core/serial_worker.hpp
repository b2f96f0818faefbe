// Jobs run one after another on a thread of their own, in the order they were posted: work a
// frame decides on but must not wait for (a file written to disk), where a second job may build
// on what the first one left.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tvl {

class SerialWorker {
public:
  // The thread, named so, starts with the first job.
  explicit SerialWorker(const char* thread_name) : thread_name_(thread_name) {}
  // Runs what is still pending, then joins the thread.
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // Runs the job after every job posted before it. A job must not throw.
  void post(std::function<void()> job);
  // Returns once every job posted so far has run.
  void wait_idle();

private:
  void run();

  const char* thread_name_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  bool running_job_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

} // namespace tvl
