// Neovista's audio thread: interprets sound commands and mixes blocks while the game needs sound.
#pragma once

#include "audio/audio_worker.hpp"

namespace tvl {
class AudioDevice;
}

namespace tvl::neov {

class Mixer;
class SoundCommandQueue;

class AudioThread {
public:
  // Returns once the thread runs.
  AudioThread(AudioDevice* device, Mixer* mixer, SoundCommandQueue* queue);

  bool running() const { return worker_.running(); }
  void signal_stop() { worker_.signal_stop(); }
  void join() { worker_.join(); }

private:
  void run(AudioWorker& self);

  AudioDevice* device_;
  Mixer* mixer_;
  SoundCommandQueue* queue_;
  AudioWorker worker_;
};

} // namespace tvl::neov
