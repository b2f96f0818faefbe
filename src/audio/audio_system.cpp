// The audio system: device, game sound state and game audio threads.
#include "audio/audio_system.hpp"

#include "core/config.hpp"
#include "audio/neov/sound_sender.hpp"

#include <spdlog/spdlog.h>

namespace tvl {

AudioSystem::AudioSystem(Config& config_, AssetStore& assets_)
    : config(&config_),
      assets(&assets_),
      device(&config_.audio),
      cgm_volume(config_.audio),
      neov_volume(config_.audio),
      neov_banks(&assets_),
      neov_mixer(&neov_volume, &neov_banks),
      neov_queue(&neov_volume, &neov_mixer, &neov_banks) {}

AudioSystem::~AudioSystem() {
  signal_stop();
  stop_game_threads();
}

void AudioSystem::start_game_audio(std::uint8_t game) {
  if (game == 2) {
    if (neov_thread) return;
    try {
      neov_thread = std::make_unique<neov::AudioThread>(&device, &neov_mixer, &neov_queue, &neov_volume);
      neov_error.clear();
    } catch (const std::exception& e) {
      neov_error = e.what();
      spdlog::error("Audio: Neovista has no sound: {}", neov_error);
    }
  } else if (!cgm_thread) {
    try {
      cgm_thread =
          std::make_unique<cgm::AudioThread>(assets, &device, &cgm_registry, &cgm_volume, &cgm_reverb);
      cgm_error.clear();
    } catch (const std::exception& e) {
      // The game runs on without sound; the error says why.
      cgm_error = e.what();
      spdlog::error("Audio: Cragmoor has no sound: {}", cgm_error);
    }
  }
}

void AudioSystem::stop_game_audio(std::uint8_t game) {
  if (game == 2 && neov_thread) {
    neov_thread->signal_stop();
    neov_thread->join();
    neov_thread.reset();
  } else if (game == 1 && cgm_thread) {
    cgm_thread->signal_stop();
    cgm_thread->join();
    cgm_thread.reset();
  }
}

void AudioSystem::request_neov_levels(std::uint8_t game_level, std::uint8_t attract_level) {
  neov_queue.push({0x5509, {neov::level_word(game_level)}, 1});
  neov_queue.push({0x550A, {neov::level_word(attract_level)}, 1});
}

bool AudioSystem::has_game_audio(std::uint8_t game) const {
  return game == 1 ? cgm_thread != nullptr : neov_thread != nullptr;
}

void AudioSystem::signal_stop() {
  if (cgm_thread) cgm_thread->signal_stop();
  if (neov_thread) neov_thread->signal_stop();
}

void AudioSystem::stop_game_threads() {
  if (cgm_thread) {
    cgm_thread->join();
    cgm_thread.reset();
  }
  if (neov_thread) {
    neov_thread->join();
    neov_thread.reset();
  }
}

} // namespace tvl
