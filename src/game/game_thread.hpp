// Start, stop and join of a game thread whose loop polls a running flag (the clock and
// simulation threads).
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace tvl::game {

class GameThread {
public:
  GameThread() = default;
  // Stops and joins a thread that still runs or was never joined.
  ~GameThread();
  GameThread(const GameThread&) = delete;
  GameThread& operator=(const GameThread&) = delete;

  // Runs body on a new thread of that name with the running flag set; nothing when it already
  // runs.
  void start(const char* name, std::function<void()> body);
  // Clears the running flag; the loop ends at its next poll. Also called by the thread itself.
  void request_stop() { running_.store(false); }
  void join();
  bool running() const { return running_.load(); }

private:
  std::thread thread_;
  // Written by the main thread (and by the thread when it gives up), polled by the thread on
  // every pass.
  std::atomic<bool> running_{false};
};

} // namespace tvl::game
