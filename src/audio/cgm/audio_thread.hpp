// Cragmoor's audio thread: runs the sound board while the game (or its music player) needs sound.
#pragma once

#include "audio/cgm/board_signal.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tvl {
class AssetStore;
class AudioDevice;
} // namespace tvl

namespace tvl::cgm {

class AudioRomImage;
class CommandBufferRegistry;
struct VolumeLevels;
struct Reverb;

class AudioThread {
public:
  // Reads the audio ROMs, then starts the board thread and returns once the board's handlers
  // are attached and its timer runs. A missing or short ROM, or a board that cannot start,
  // throws std::runtime_error with no thread left running.
  AudioThread(AssetStore* assets, AudioDevice* device, CommandBufferRegistry* registry, VolumeLevels* levels,
              Reverb* reverb);
  // The same over an image already read.
  AudioThread(std::unique_ptr<AudioRomImage> image, AudioDevice* device, CommandBufferRegistry* registry,
              VolumeLevels* levels, Reverb* reverb);
  ~AudioThread();
  AudioThread(const AudioThread&) = delete;
  AudioThread& operator=(const AudioThread&) = delete;

  bool running() const { return running_.load() != 0; }
  void signal_stop();
  void join();
  void stop() {
    signal_stop();
    join();
  }
  // Set when the board stopped after an error; error() says why.
  bool failed() const { return state_.load() == State::failed; }
  std::string error() const;

private:
  enum class State : std::uint8_t { starting, started, failed };

  void run();
  void set_error(std::string text);

  AudioDevice* device_;
  CommandBufferRegistry* registry_;
  VolumeLevels* levels_;
  Reverb* reverb_;
  std::unique_ptr<AudioRomImage> image_;
  BoardSignal signal_;
  // Cleared by the owner's thread, read by the board thread.
  std::atomic<std::uint8_t> running_{0};
  // Written by the board thread, read by the owner's thread.
  std::atomic<State> state_{State::starting};
  // Guards error_: written by the board thread, read by the owner.
  mutable std::mutex error_lock_;
  std::string error_;
  std::thread thread_;
};

} // namespace tvl::cgm
