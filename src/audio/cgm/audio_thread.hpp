// Cragmoor's audio thread: runs the sound board while the game (or its music player) needs sound.
#pragma once

#include "audio/audio_worker.hpp"

namespace tvl {
class AssetStore;
class AudioDevice;
} // namespace tvl

namespace tvl::cgm {

class CommandBufferRegistry;
struct VolumeLevels;
struct Reverb;

class AudioThread {
public:
  // Returns once the thread runs.
  AudioThread(AssetStore* assets, AudioDevice* device, CommandBufferRegistry* registry, VolumeLevels* levels,
              Reverb* reverb);

  bool running() const { return worker_.running(); }
  void signal_stop() { worker_.signal_stop(); }
  void join() { worker_.join(); }

private:
  void run(AudioWorker& self);

  AssetStore* assets_;
  AudioDevice* device_;
  CommandBufferRegistry* registry_;
  VolumeLevels* levels_;
  Reverb* reverb_;
  AudioWorker worker_;
};

} // namespace tvl::cgm
