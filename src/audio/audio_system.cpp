// The audio system: device, game sound state and game audio threads.
#include "audio/audio_system.hpp"

#include "core/config.hpp"
#include "audio/cgm/audio_rom_image.hpp"
#include "audio/neov/sound_sender.hpp"
#include "core/task_pool.hpp"
#include "platform/launch_timeline.hpp"

#include <spdlog/spdlog.h>

namespace tvl {

// Holds the playback device and both games' sound state, and creates or ends one audio thread per
// game on top of them. start_game_audio turns a failed start into that game's error string, so the
// game carries on silent; for Cragmoor it first tries the words that read_game_audio_ahead had a
// pool thread load. The threads work on pointers to the members here, so they are joined before
// those members go. Stopping takes two steps, signal and then join.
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
  // A read ahead still running reads through the asset store, which goes after this.
  if (cgm_words_ahead_.valid()) cgm_words_ahead_.wait();
  // Both threads are signalled before either is joined, so they wind down side by side.
  // stop_game_threads only joins, and without the signal it would wait on threads still told to
  // run.
  signal_stop();
  stop_game_threads();
}

void AudioSystem::read_game_audio_ahead(std::uint8_t game, TaskPool& pool) {
  // The future stays valid until start_game_audio takes its result, so at most one read is
  // outstanding.
  if (game != 1 || cgm_thread || cgm_words_ahead_.valid()) return;
  // The packaged task stores an exception from the read in the future, and it surfaces at get().
  // The task captures the store pointer rather than this.
  std::packaged_task<std::vector<std::uint32_t>()> read([store = assets] {
    const platform::LaunchSpan span("sound ROMs read ahead");
    return cgm::AudioRomImage::read_words(*store);
  });
  // The future has to be taken before the task is moved into the pool.
  cgm_words_ahead_ = read.get_future();
  pool.post(std::move(read));
}

void AudioSystem::start_game_audio(std::uint8_t game) {
  if (game == 2) {
    if (neov_thread) return;
    try {
      neov_thread = std::make_unique<neov::AudioThread>(&device, &neov_mixer, &neov_queue, &neov_volume);
      // Reached only when the thread was constructed, so an earlier error stays until a start
      // succeeds.
      neov_error.clear();
    } catch (const std::exception& e) {
      neov_error = e.what();
      spdlog::error("Audio: Neovista has no sound: {}", neov_error);
    }
  } else if (!cgm_thread) {
    std::unique_ptr<cgm::AudioRomImage> image;
    if (cgm_words_ahead_.valid()) {
      try {
        // get() leaves the future invalid whether it returns or throws, so the words serve one
        // start and a later start reads the files afresh.
        image = std::make_unique<cgm::AudioRomImage>(cgm_words_ahead_.get());
      } catch (const std::exception& e) {
        // Read again below, where the failure is met and reported as a first read meets it.
        spdlog::debug("Audio: the sound ROMs read ahead failed: {}", e.what());
      }
    }
    try {
      // A null image means nothing was read ahead or that read failed; the thread is then given
      // the asset store instead.
      cgm_thread = image ? std::make_unique<cgm::AudioThread>(std::move(image), &device, &cgm_registry,
                                                              &cgm_volume, &cgm_reverb)
                         : std::make_unique<cgm::AudioThread>(assets, &device, &cgm_registry, &cgm_volume,
                                                              &cgm_reverb);
      cgm_error.clear();
    } catch (const std::exception& e) {
      // The game runs on without sound; the error says why.
      cgm_error = e.what();
      spdlog::error("Audio: Cragmoor has no sound: {}", cgm_error);
    }
  }
}

void AudioSystem::stop_game_audio(std::uint8_t game) {
  // A game without a running thread falls through untouched. Resetting the pointer is what makes
  // has_game_audio false and lets a later start create a new thread.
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

// Expects signal_stop() to have been called; join() alone does not clear the running flag.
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
