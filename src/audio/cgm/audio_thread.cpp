// Cragmoor's audio thread. The sound board that it will run is not part of the program yet, so
// the thread only keeps its place in the start and stop order.
#include "audio/cgm/audio_thread.hpp"

#include <chrono>

namespace tvl::cgm {

AudioThread::AudioThread(AssetStore* assets, AudioDevice* device, CommandBufferRegistry* registry,
                         VolumeLevels* levels, Reverb* reverb)
    : assets_(assets),
      device_(device),
      registry_(registry),
      levels_(levels),
      reverb_(reverb),
      worker_([this](AudioWorker& self) { run(self); }) {}

void AudioThread::run(AudioWorker& self) {
  while (self.running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

} // namespace tvl::cgm
