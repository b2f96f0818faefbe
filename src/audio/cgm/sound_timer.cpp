// The sound board's 4 ms timer thread.
#include "audio/cgm/sound_timer.hpp"

#include "platform/thread_name.hpp"
#include "platform/thread_priority.hpp"

#include <chrono>
#include <spdlog/spdlog.h>

namespace tvl::cgm {

std::int64_t SoundTimer::now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SoundTimer::start(Callback callback) {
  if (running_.load() != 0) return;
  running_.store(1);
  last_tick_ = -1;
  time_base_ns_.store(now_ns());
  thread_ = std::thread([this, callback = std::move(callback)] {
    platform::set_current_thread_name("TvlCgmSoundTimer");
    platform::raise_audio_thread_priority();
    try {
      run(callback);
    } catch (const std::exception& e) {
      spdlog::error("Audio: The sound timer stopped after an error: {}", e.what());
      running_.store(0);
    }
  });
}

void SoundTimer::stop() {
  running_.store(0);
  if (thread_.joinable()) thread_.join();
}

void SoundTimer::resume() {
  time_base_ns_.store(now_ns());
  paused_.store(0);
}

void SoundTimer::run(Callback callback) {
  while (running_.load() != 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(poll_interval_us));
    if (paused_.load() != 0) continue;
    const std::int64_t ms = (now_ns() - time_base_ns_.load()) / 1000000;
    const std::int64_t tick = ms / period_ms;
    current_tick_.store(tick);
    if (tick != last_tick_) {
      last_tick_ = tick;
      callback(static_cast<int>(ms % period_ms));
    }
  }
}

} // namespace tvl::cgm
