// The serial worker's thread.
#include "core/serial_worker.hpp"

#include "platform/thread_name.hpp"

#include <utility>

namespace tvl {

// Runs posted jobs in order on one thread, with mutex_ guarding the queue and both flags. changed_
// wakes the thread for work or stopping, and wakes waiters when a job ends. The destructor raises
// stopping_, but run returns only on an empty queue, so the join waits for pending jobs.
SerialWorker::~SerialWorker() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SerialWorker::post(std::function<void()> job) {
  {
    const std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    // Checked under the lock, so two first posts cannot both start a thread.
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  changed_.notify_all();
}

void SerialWorker::wait_idle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return jobs_.empty() && !running_job_; });
}

void SerialWorker::run() {
  platform::set_current_thread_name(thread_name_);
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
    // Pending jobs run also when the worker is going: a posted write is never dropped.
    if (jobs_.empty()) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    running_job_ = true;
    // Unlocked so that others, and the job itself, can post meanwhile.
    lock.unlock();
    job();
    lock.lock();
    running_job_ = false;
    changed_.notify_all();
  }
}

} // namespace tvl
