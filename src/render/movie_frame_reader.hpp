// MovieFrameReader: reads a movie clip's group index and its next pictures on a thread of its
// own, so the frame that starts a clip or shows a picture only uploads it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tvl {

class ObjectLoader;
struct DecodedTexture;

class MovieFrameReader {
public:
  // Starts the thread (named "TvlMovie") on a registered group; it is kept alive while it reads.
  explicit MovieFrameReader(std::shared_ptr<ObjectLoader> group);
  // Starts the thread, which first reads the index of the group in directory (of the game's
  // asset folder) into a loader of its own; take_opened hands it over.
  MovieFrameReader(std::string directory, std::uint8_t game);
  // Drops what is queued, lets the picture being read finish and joins.
  ~MovieFrameReader();
  MovieFrameReader(const MovieFrameReader&) = delete;
  MovieFrameReader& operator=(const MovieFrameReader&) = delete;

  // Main thread. The loader whose index the thread has read, once: null while it reads, and
  // for a reader started on a registered group. A failed read throws its error here, once.
  std::unique_ptr<ObjectLoader> take_opened();
  // Main thread. The group the pictures are read from, once the opened loader is registered.
  void adopt(std::shared_ptr<ObjectLoader> group);
  // Main thread. Queues pictures index, index + 1, ... (count of them, wrapping at wrap) that are
  // neither read nor queued yet; decoded pictures older than that window are dropped, so a clip
  // holds at most count decoded pictures. Nothing before the group is adopted.
  void read_ahead(int index, int count, int wrap);
  // Main thread. The decoded picture, moved out once it is ready; null while it is still being
  // read, when it was never asked for, or when reading it failed (the failure is logged once).
  std::unique_ptr<DecodedTexture> take(int index);
  // Main thread.
  const std::shared_ptr<ObjectLoader>& group() const { return group_; }

private:
  void run();
  void open_group();

  // Written by the main thread only (adopt), under mutex_ so the reader thread sees it.
  std::shared_ptr<ObjectLoader> group_;
  // Set at construction when the thread opens the group itself.
  std::string directory_;
  std::uint8_t game_ = 0;
  // Guards everything below but the thread.
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  // The reader thread opens the group first.
  bool opening_ = false;
  std::unique_ptr<ObjectLoader> opened_;
  std::exception_ptr open_error_;
  // Reader thread pops, main thread pushes.
  std::deque<int> queue_;
  // The picture the reader thread works on; -1 when idle.
  int reading_ = -1;
  // Decoded pictures (null: reading failed) by index.
  std::map<int, std::unique_ptr<DecodedTexture>> ready_;
  std::thread thread_;
};

// Groups opened and pictures queued or being read by every reader of the process: a test steps a
// game only once they are read, so a run does not depend on how busy the machine is.
int movie_frames_being_read();

} // namespace tvl
