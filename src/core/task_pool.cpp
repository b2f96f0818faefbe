// The application's pool of background task threads.
#include "core/task_pool.hpp"

#include "platform/thread_name.hpp"

#include <latch>

namespace tvl {

TaskPool::TaskPool(unsigned threads) : pool(threads) {
  // One naming task per thread, each held until all have started, so that no thread takes two
  // and every one is named before the first real task runs.
  auto started = std::make_shared<std::latch>(static_cast<std::ptrdiff_t>(threads));
  for (unsigned i = 0; i < threads; ++i) {
    boost::asio::post(pool, [started] {
      platform::set_current_thread_name("TvlTask");
      started->arrive_and_wait();
    });
  }
  started->wait();
}

} // namespace tvl
