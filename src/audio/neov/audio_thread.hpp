// Neovista's audio thread: interprets sound commands and mixes blocks while the game needs sound.
#pragma once

#include "audio/audio_worker.hpp"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace tvl {
class AudioDevice;
}

namespace tvl::neov {

class Mixer;
class SoundCommandQueue;
struct OutputVolume;

class AudioThread {
public:
  // Returns once the output stream is up and blocks are mixed. An output stream that cannot
  // start throws std::runtime_error with SDL's reason, with no thread left running.
  AudioThread(AudioDevice* device, Mixer* mixer, SoundCommandQueue* queue, OutputVolume* volume);

  bool running() const { return worker_.running(); }
  // Set once the output stream is up and blocks are mixed.
  bool started() const { return started_.load() != 0; }
  // Set when the thread ended on an error (the output stream could not open, for one).
  bool failed() const { return failed_.load() != 0; }
  // Why the thread ended, empty while it runs.
  std::string error() const;
  void signal_stop() { worker_.signal_stop(); }
  void join() { worker_.join(); }

  // One block of the cycle, without the hand-over to the output thread.
  static void mix_block(Mixer& mixer, SoundCommandQueue& queue, const OutputVolume& volume);

private:
  void run(AudioWorker& self);

  AudioDevice* device_;
  Mixer* mixer_;
  SoundCommandQueue* queue_;
  OutputVolume* volume_;
  // Written by the audio thread, read by the owner.
  std::atomic<std::uint8_t> started_{0};
  std::atomic<std::uint8_t> failed_{0};
  // Guards error_: written by the audio thread, read by the owner.
  mutable std::mutex error_lock_;
  std::string error_;
  AudioWorker worker_;
};

} // namespace tvl::neov
