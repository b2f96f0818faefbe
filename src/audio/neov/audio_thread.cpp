// Neovista's audio thread. Its interpreter and mixer are not part of the program yet, so the
// thread only keeps its place in the start and stop order.
#include "audio/neov/audio_thread.hpp"

#include <chrono>

namespace tvl::neov {

AudioThread::AudioThread(AudioDevice* device, Mixer* mixer, SoundCommandQueue* queue)
    : device_(device), mixer_(mixer), queue_(queue), worker_([this](AudioWorker& self) { run(self); }) {}

void AudioThread::run(AudioWorker& self) {
  while (self.running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

} // namespace tvl::neov
