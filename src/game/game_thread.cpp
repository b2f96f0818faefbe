// Start, stop and join of a game thread whose loop polls a running flag (the clock and
// simulation threads).
#include "game/game_thread.hpp"

#include "platform/thread_name.hpp"

namespace tvl::game {

GameThread::~GameThread() {
  request_stop();
  join();
}

void GameThread::start(const char* name, std::function<void()> body) {
  if (running_.load()) return;
  // A thread that ended after request_stop must be joined before a new one starts.
  join();
  running_.store(true);
  try {
    thread_ = std::thread([name, body = std::move(body)] {
      platform::set_current_thread_name(name);
      body();
    });
  } catch (...) {
    running_.store(false);
    throw;
  }
}

void GameThread::join() {
  if (thread_.joinable()) thread_.join();
}

} // namespace tvl::game
