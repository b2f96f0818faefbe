// Neovista's sound loader: the thread that does for the audio thread what must not happen there.
// It opens music streams the audio thread selects and reads them ahead, frees what the audio
// thread lets go of (a closed stream, the last reference to a replaced bank) and reports the
// errors it counted.
#pragma once

#include "audio/neov/music_track.hpp"
#include "audio/neov/spsc_ring.hpp"
#include "platform/wake_semaphore.hpp"

#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace tvl {
class AssetStore;
}

namespace tvl::neov {

class AudioErrors;
class StreamFile;

class SoundLoader {
public:
  struct LoadedStream {
    std::uint16_t song = 0;
    // Null when the file could not be opened (the loader has logged why).
    std::shared_ptr<StreamFile> stream;
  };

  // Starts the thread. The errors the audio thread counts are logged from here.
  SoundLoader(const AssetStore* assets, AudioErrors* errors);
  // Stops the thread, then frees what is still queued.
  ~SoundLoader();
  SoundLoader(const SoundLoader&) = delete;
  SoundLoader& operator=(const SoundLoader&) = delete;

  // Audio thread: never blocks, never allocates.
  // Asks for song's stream file. Only the latest request is answered: one made before an earlier
  // is answered replaces it, as the audio thread would drop the earlier stream anyway, so no
  // request is ever refused.
  void request_stream(std::uint16_t song);
  // A stream the loader has opened (or failed to), oldest first.
  std::optional<LoadedStream> take_stream();
  // Hands over something to free here; false (and nothing taken) when the queue is full.
  bool release(std::shared_ptr<const void>& garbage);
  // The audio thread has taken a block of the current stream: read another ahead.
  void wake() { wake_.post(); }
  // Before the audio thread mixes: reads ahead a stream an earlier loader opened.
  void keep_reading(const std::shared_ptr<StreamFile>& stream);

private:
  void run();

  const AssetStore* assets_;
  AudioErrors* errors_;
  // Written by the audio thread, read here: the latest song asked for in the low 16 bits, a count
  // of requests above, so a repeated request for the same song is still seen.
  std::atomic<std::uint64_t> request_{0};
  // Loader thread: the request answered last.
  std::uint64_t answered_ = 0;
  // Loader thread: the songs whose file the player was told could not be played.
  std::bitset<song_count + 1> songs_told_;
  // Filled by the audio thread before it mixes, emptied here.
  SpscRing<std::shared_ptr<StreamFile>, 2> adopted_;
  // Loader thread: the streams read ahead, until the audio thread lets go of them.
  std::vector<std::weak_ptr<StreamFile>> reading_;
  SpscRing<std::shared_ptr<const void>, 64> garbage_;
  // Filled here, emptied by the audio thread.
  SpscRing<LoadedStream, 16> loaded_;
  platform::WakeSemaphore wake_;
  // Cleared by the owner to stop the thread.
  std::atomic<bool> running_{true};
  std::thread thread_;
};

} // namespace tvl::neov
