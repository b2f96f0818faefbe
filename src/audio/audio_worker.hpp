// The thread shape both games' audio threads share: started by the constructor, which returns
// only once the thread runs, and stopped by clearing the running flag and joining.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace tvl {

class AudioWorker {
public:
  // Starts body on a new thread of that name; body loops while running() and must return soon
  // after the flag clears.
  AudioWorker(const char* name, std::function<void(AudioWorker&)> body);
  // Signals and joins.
  ~AudioWorker();
  AudioWorker(const AudioWorker&) = delete;
  AudioWorker& operator=(const AudioWorker&) = delete;

  bool running() const { return running_.load(std::memory_order_acquire) != 0; }
  void signal_stop() { running_.store(0, std::memory_order_release); }
  void join();

private:
  std::function<void(AudioWorker&)> body_;
  // Written by the owner's thread, read by the worker.
  std::atomic<std::uint8_t> running_{0};
  // Set by the worker once it runs.
  std::atomic<std::uint8_t> started_{0};
  std::thread thread_;
};

} // namespace tvl
