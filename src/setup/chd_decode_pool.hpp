// Worker threads that decode the hunks of one large CHD read side by side.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tvl {

class ChdDecodePool {
public:
  // `workers` threads besides the caller, which works too.
  explicit ChdDecodePool(unsigned workers);
  ~ChdDecodePool();
  ChdDecodePool(const ChdDecodePool&) = delete;
  ChdDecodePool& operator=(const ChdDecodePool&) = delete;

  // Calls job(i) once for every i below count, spread over the workers and the caller;
  // returns when all calls have returned. Callers are served one at a time.
  void run(std::uint32_t count, const std::function<void(std::uint32_t)>& job);

private:
  void work_on_batch(std::unique_lock<std::mutex>& guard);
  void worker_loop();

  // Serialises callers of run().
  std::mutex run_lock_;
  // Guards every member below.
  std::mutex lock_;
  std::condition_variable work_ready_;
  std::condition_variable work_done_;
  const std::function<void(std::uint32_t)>* job_ = nullptr;
  std::uint32_t count_ = 0;
  std::uint32_t next_ = 0;
  std::uint64_t generation_ = 0;
  unsigned busy_workers_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

} // namespace tvl
