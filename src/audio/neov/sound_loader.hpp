// Neovista's sound loader: the thread that does for the audio thread what must not happen there.
// It opens music streams the audio thread selects, frees what the audio thread lets go of (a
// closed stream, the last reference to a replaced bank) and reports the errors it counted.
#pragma once

#include "audio/neov/spsc_ring.hpp"
#include "platform/wake_semaphore.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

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
  // Asks for song's stream file; false when too many requests wait.
  bool request_stream(std::uint16_t song);
  // A stream the loader has opened (or failed to), oldest first.
  std::optional<LoadedStream> take_stream();
  // Hands over something to free here; false (and nothing taken) when the queue is full.
  bool release(std::shared_ptr<const void>& garbage);

private:
  void run();

  const AssetStore* assets_;
  AudioErrors* errors_;
  // Filled by the audio thread, emptied here.
  SpscRing<std::uint16_t, 16> requests_;
  SpscRing<std::shared_ptr<const void>, 64> garbage_;
  // Filled here, emptied by the audio thread.
  SpscRing<LoadedStream, 16> loaded_;
  platform::WakeSemaphore wake_;
  // Cleared by the owner to stop the thread.
  std::atomic<bool> running_{true};
  std::thread thread_;
};

} // namespace tvl::neov
