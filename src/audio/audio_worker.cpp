// Game audio worker threads.
#include "audio/audio_worker.hpp"

#include "platform/thread_name.hpp"

#include <chrono>
#include <spdlog/spdlog.h>

namespace tvl {

// Runs the given body on a named thread and holds the constructor back until that thread has
// started. The running flag is set before the thread exists, so the body's first running() check
// already sees it. An exception from the body is logged at the thread's edge, where letting it out
// would end the program.
AudioWorker::AudioWorker(const char* name, std::function<void(AudioWorker&)> body) : body_(std::move(body)) {
  running_.store(1);
  thread_ = std::thread([this, name] {
    platform::set_current_thread_name(name);
    // The name pointer is last used before this store, so it need only stay valid until the
    // constructor returns.
    started_.store(1, std::memory_order_release);
    try {
      body_(*this);
    } catch (const std::exception& e) {
      spdlog::error("Audio: The audio thread stopped after an error: {}", e.what());
    }
  });
  while (!started_.load(std::memory_order_acquire))
    std::this_thread::sleep_for(std::chrono::microseconds(100));
}

AudioWorker::~AudioWorker() {
  signal_stop();
  join();
}

void AudioWorker::join() {
  // No longer joinable after the first join, so the owner may join and the destructor can still do
  // so again.
  if (thread_.joinable()) thread_.join();
}

} // namespace tvl
