// Neovista's audio thread: one block of commands, voices, echo and music per output block.
#include "audio/neov/audio_thread.hpp"

#include "audio/neov/mixer.hpp"
#include "audio/neov/output_stream.hpp"
#include "audio/neov/output_volume.hpp"
#include "audio/neov/sound_command_queue.hpp"
#include "audio/neov/sound_loader.hpp"
#include "platform/thread_priority.hpp"

#include <chrono>
#include <spdlog/spdlog.h>
#include <stdexcept>
#include <thread>

namespace tvl::neov {

namespace {
// Long enough for any output block, short enough to notice a stop request promptly.
constexpr std::chrono::milliseconds handover_poll{50};
} // namespace

AudioThread::AudioThread(AudioDevice* device, Mixer* mixer, SoundCommandQueue* queue, OutputVolume* volume)
    : device_(device),
      mixer_(mixer),
      queue_(queue),
      volume_(volume),
      worker_("TvlNeovAudio", [this](AudioWorker& self) { run(self); }) {
  while (!started_.load() && !failed_.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
  if (failed_.load()) {
    worker_.join();
    throw std::runtime_error(error());
  }
}

std::string AudioThread::error() const {
  std::lock_guard lock(error_lock_);
  return error_;
}

void AudioThread::mix_block(Mixer& mixer, SoundCommandQueue& queue, const OutputVolume& volume) {
  mixer.clear_back_block();
  mixer.take_loaded_streams();
  queue.run_commands();
  queue.deliver_replies();
  mixer.mix_voices();
  if (volume.reverb == 1) mixer.process_echo();
  mixer.mix_stream();
}

void AudioThread::run(AudioWorker& self) {
  try {
    platform::raise_thread_priority();
    SoundLoader loader(mixer_->bank_manager() ? mixer_->bank_manager()->assets() : nullptr,
                       &mixer_->errors());
    struct LoaderUse {
      Mixer& mixer;
      ~LoaderUse() { mixer.set_loader(nullptr); }
    } use{*mixer_};
    mixer_->set_loader(&loader);
    OutputStream output(device_, mixer_);
    mixer_->echo().select_preset(0);
    started_.store(1);
    while (self.running()) {
      // A full ring means the audio thread is ahead by enough; the timeout lets a stop be noticed.
      if (!mixer_->wait_for_output(handover_poll)) continue;
      mix_block(*mixer_, *queue_, *volume_);
      mixer_->flip();
      volume_->refresh_current_gain();
    }
  } catch (const std::exception& e) {
    if (started_.load()) spdlog::error("Audio: Neovista's audio thread stopped after an error: {}", e.what());
    {
      std::lock_guard lock(error_lock_);
      error_ = e.what();
    }
    failed_.store(1);
  }
}

} // namespace tvl::neov
