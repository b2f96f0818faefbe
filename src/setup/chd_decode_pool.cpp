// A small fixed pool of hunk-decoding threads, kept for the life of an open CHD file.
#include "setup/chd_decode_pool.hpp"

#include "platform/thread_name.hpp"

namespace tvl {

ChdDecodePool::ChdDecodePool(unsigned workers) {
  threads_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) {
    threads_.emplace_back([this] {
      platform::set_current_thread_name("TvlChdDecode");
      worker_loop();
    });
  }
}

ChdDecodePool::~ChdDecodePool() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& t : threads_) {
    t.join();
  }
}

void ChdDecodePool::work_on_batch(std::unique_lock<std::mutex>& guard) {
  // Takes indices one at a time under the lock and runs each job unlocked.
  while (next_ < count_) {
    const std::uint32_t index = next_++;
    const auto* job = job_;
    guard.unlock();
    (*job)(index);
    guard.lock();
  }
}

void ChdDecodePool::worker_loop() {
  // Threads start with generation 0, so a batch posted before a thread first runs is
  // still seen as new.
  std::uint64_t seen = 0;
  std::unique_lock guard(lock_);
  for (;;) {
    work_ready_.wait(guard, [&] { return stopping_ || generation_ != seen; });
    if (stopping_) {
      return;
    }
    seen = generation_;
    work_on_batch(guard);
    if (--busy_workers_ == 0) {
      work_done_.notify_all();
    }
  }
}

void ChdDecodePool::run(std::uint32_t count, const std::function<void(std::uint32_t)>& job) {
  std::lock_guard serial(run_lock_);
  std::unique_lock guard(lock_);
  job_ = &job;
  count_ = count;
  next_ = 0;
  busy_workers_ = static_cast<unsigned>(threads_.size());
  ++generation_;
  work_ready_.notify_all();
  work_on_batch(guard);
  work_done_.wait(guard, [&] { return busy_workers_ == 0; });
  job_ = nullptr;
}

} // namespace tvl
