// Neovista's sound loader thread.
#include "audio/neov/sound_loader.hpp"

#include "audio/neov/audio_errors.hpp"
#include "audio/neov/music_track.hpp"
#include "audio/neov/stream_file.hpp"

#include <chrono>
#include <pthread.h>
#include <spdlog/spdlog.h>

namespace tvl::neov {

namespace {
// How often the loader looks for errors to report when nothing wakes it.
constexpr std::chrono::milliseconds report_period{100};
} // namespace

SoundLoader::SoundLoader(const AssetStore* assets, AudioErrors* errors) : assets_(assets), errors_(errors) {
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "NeovSoundLoader");
    run();
  });
}

SoundLoader::~SoundLoader() {
  running_.store(false);
  wake_.post();
  if (thread_.joinable()) thread_.join();
  // The audio thread has stopped: what it left behind is freed here.
  while (garbage_.try_pop()) {
  }
  while (loaded_.try_pop()) {
  }
  if (errors_ != nullptr) errors_->report();
}

bool SoundLoader::request_stream(std::uint16_t song) {
  if (!requests_.try_push(song)) return false;
  wake_.post();
  return true;
}

std::optional<SoundLoader::LoadedStream> SoundLoader::take_stream() { return loaded_.try_pop(); }

bool SoundLoader::release(std::shared_ptr<const void>& garbage) {
  if (!garbage_.try_push(garbage)) return false;
  wake_.post();
  return true;
}

void SoundLoader::run() {
  while (running_.load()) {
    wake_.wait_for(report_period);
    while (std::optional<std::shared_ptr<const void>> garbage = garbage_.try_pop()) {
      // Dropped here, so a last reference frees its memory on this thread.
    }
    while (std::optional<std::uint16_t> song = requests_.try_pop()) {
      LoadedStream loaded{*song, nullptr};
      try {
        const MusicTrack* row = find_music_track(*song);
        if (row != nullptr && assets_ != nullptr) loaded.stream = StreamFile::open(*assets_, *row);
      } catch (const std::exception& e) {
        spdlog::error("Audio: Cannot open the stream of song {}: {}", *song, e.what());
      }
      // The ring holds more than the requests it answers, which the audio thread bounds.
      while (!loaded_.try_push(loaded) && running_.load()) wake_.wait_for(std::chrono::milliseconds(1));
    }
    if (errors_ != nullptr) errors_->report();
  }
}

} // namespace tvl::neov
