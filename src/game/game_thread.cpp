// Start, stop and join of a game thread whose loop polls a running flag (the clock and
// simulation threads).
#include "game/game_thread.hpp"

namespace tvl::game {

GameThread::~GameThread() {
  request_stop();
  join();
}

void GameThread::start(std::function<void()> body) {
  if (running_.load()) return;
  // A thread that ended after request_stop must be joined before a new one starts.
  join();
  running_.store(true);
  try {
    thread_ = std::thread(std::move(body));
  } catch (...) {
    running_.store(false);
    throw;
  }
}

void GameThread::join() {
  if (thread_.joinable()) thread_.join();
}

} // namespace tvl::game
