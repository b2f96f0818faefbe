// Neovista's sound loader thread.
#include "audio/neov/sound_loader.hpp"

#include "audio/neov/audio_errors.hpp"
#include "audio/neov/music_track.hpp"
#include "audio/neov/stream_file.hpp"
#include "core/asset_store.hpp"
#include "platform/thread_name.hpp"
#include "platform/thread_priority.hpp"

#include <chrono>
#include <spdlog/spdlog.h>

namespace tvl::neov {

namespace {
// How often the loader looks for errors to report when nothing wakes it.
constexpr std::chrono::milliseconds report_period{100};
} // namespace

SoundLoader::SoundLoader(const AssetStore* assets, AudioErrors* errors) : assets_(assets), errors_(errors) {
  thread_ = std::thread([this] {
    platform::set_current_thread_name("NeovSoundLoader");
    // The audio thread plays what this reads ahead: on a busy machine a song's blocks must still
    // come in time.
    platform::raise_thread_priority();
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

void SoundLoader::request_stream(std::uint16_t song) {
  const std::uint64_t count = (request_.load(std::memory_order_relaxed) >> 16) + 1;
  request_.store(count << 16 | song, std::memory_order_release);
  wake_.post();
}

void SoundLoader::keep_reading(const std::shared_ptr<StreamFile>& stream) {
  if (!stream || !stream->reads_ahead()) return;
  std::shared_ptr<StreamFile> adopted = stream;
  adopted_.try_push(adopted);
  wake_.post();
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
    while (std::optional<std::shared_ptr<StreamFile>> adopted = adopted_.try_pop())
      reading_.push_back(*adopted);
    const std::uint64_t request = request_.load(std::memory_order_acquire);
    if (request != answered_) {
      answered_ = request;
      const auto song = std::uint16_t(request & 0xFFFF);
      LoadedStream loaded{song, nullptr};
      try {
        const MusicTrack* row = find_music_track(song);
        if (row != nullptr && assets_ != nullptr) {
          loaded.stream = StreamFile::open(*assets_, *row);
          // The first blocks are read before the audio thread gets the stream, so it never
          // waits for them.
          loaded.stream->set_read_ahead();
          loaded.stream->read_ahead();
          reading_.push_back(loaded.stream);
        }
      } catch (const std::exception& e) {
        spdlog::error("Audio: Cannot open the stream of song {}: {}", song, e.what());
        // Once a song: the attract mode asks for its songs again and again.
        if (const MusicTrack* row = find_music_track(song); row != nullptr && !songs_told_[song]) {
          songs_told_[song] = true;
          report_damaged_data_file(StreamFile::file_name(*row), "cannot be played, so its song is left out");
        }
      }
      // One answer per wake and the audio thread takes them every block: the ring fills only
      // while it is stopped.
      while (!loaded_.try_push(loaded) && running_.load()) wake_.wait_for(std::chrono::milliseconds(1));
    }
    // A stream the audio thread has let go of expires here, where its last reference was dropped.
    std::erase_if(reading_, [](const std::weak_ptr<StreamFile>& weak) {
      const std::shared_ptr<StreamFile> stream = weak.lock();
      if (stream) stream->read_ahead();
      return stream == nullptr;
    });
    if (errors_ != nullptr) errors_->report();
  }
}

} // namespace tvl::neov
