// MovieFrameReader: reads and decodes a movie clip's next pictures on a thread of its own, so the
// frame that shows a picture only uploads it.
#pragma once

#include <condition_variable>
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
  // Starts the thread (named "TvlMovie"); the group's loader is kept alive while it reads.
  explicit MovieFrameReader(std::shared_ptr<ObjectLoader> group);
  // Drops what is queued, lets the picture being read finish and joins.
  ~MovieFrameReader();
  MovieFrameReader(const MovieFrameReader&) = delete;
  MovieFrameReader& operator=(const MovieFrameReader&) = delete;

  // Main thread. Queues pictures index, index + 1, ... (count of them, wrapping at wrap) that are
  // neither read nor queued yet; decoded pictures older than that window are dropped, so a clip
  // holds at most count decoded pictures.
  void read_ahead(int index, int count, int wrap);
  // Main thread. The decoded picture, moved out once it is ready; null while it is still being
  // read, when it was never asked for, or when reading it failed (the failure is logged once).
  std::unique_ptr<DecodedTexture> take(int index);
  const std::shared_ptr<ObjectLoader>& group() const { return group_; }

private:
  void run();

  std::shared_ptr<ObjectLoader> group_;
  // Guards everything below but the thread.
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  // Reader thread pops, main thread pushes.
  std::deque<int> queue_;
  // The picture the reader thread works on; -1 when idle.
  int reading_ = -1;
  // Decoded pictures (null: reading failed) by index.
  std::map<int, std::unique_ptr<DecodedTexture>> ready_;
  std::thread thread_;
};

// Pictures queued or being read by every reader of the process: a test steps a game only once
// they are read, so a run does not depend on how busy the machine is.
int movie_frames_being_read();

} // namespace tvl
