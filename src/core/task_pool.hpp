// The application's pool of background task threads (verification, extraction).
#pragma once

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <future>
#include <memory>

namespace tvl {

class TaskPool {
public:
  // The pool's threads are named "TvlTask" before it takes any task.
  explicit TaskPool(unsigned threads);
  // Pending tasks still run; the threads are joined.
  ~TaskPool() { pool.join(); }
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Runs the task once on one of the pool's threads; the caller keeps its future.
  template <typename R>
  void post(std::packaged_task<R()> task) {
    // Asio copies handlers in some paths; the shared pointer keeps the task move-only safe.
    auto shared = std::make_shared<std::packaged_task<R()>>(std::move(task));
    boost::asio::post(pool, [shared] { (*shared)(); });
  }

private:
  boost::asio::thread_pool pool;
};

} // namespace tvl
