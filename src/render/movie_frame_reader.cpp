// Movie pictures read and decoded ahead on a thread of their own.
#include "render/movie_frame_reader.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "assets/decoded_texture.hpp"
#include "assets/object_loader.hpp"
#include "assets/texture_loader.hpp"
#include "platform/thread_name.hpp"

namespace tvl {

namespace {

// Reads and decodes movie pictures on one thread per reader while the main thread collects them.
// read_ahead queues a window of picture numbers, run decodes them into ready_, and take moves them
// out. A reader built on a directory first loads the group's index; the main thread must then call
// take_opened and adopt before read_ahead queues anything. This counter is shared by all readers:
// it rises for each opening or queued picture and falls when that work ends or is dropped.
std::atomic<int> frames_being_read{0};

} // namespace

int movie_frames_being_read() { return frames_being_read.load(); }

MovieFrameReader::MovieFrameReader(std::shared_ptr<ObjectLoader> group) : group_(std::move(group)) {
  thread_ = std::thread([this] { run(); });
}

MovieFrameReader::MovieFrameReader(std::string directory, std::uint8_t game)
    : directory_(std::move(directory)), game_(game), opening_(true) {
  // Counted before the thread starts, since open_group takes it off again at its end.
  ++frames_being_read;
  thread_ = std::thread([this] { run(); });
}

MovieFrameReader::~MovieFrameReader() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    // With two pictures queued and the group still opening this subtracts 3. A picture already
    // being read has left the queue, and run subtracts it itself.
    frames_being_read -= int(queue_.size()) + (opening_ ? 1 : 0);
    opening_ = false;
    queue_.clear();
  }
  wake_.notify_all();
  // Joined with mutex_ released, because the thread needs it to store its result and to see
  // stopping_.
  if (thread_.joinable()) thread_.join();
}

std::unique_ptr<ObjectLoader> MovieFrameReader::take_opened() {
  const std::lock_guard lock(mutex_);
  if (open_error_) std::rethrow_exception(std::exchange(open_error_, nullptr));
  return std::move(opened_);
}

void MovieFrameReader::adopt(std::shared_ptr<ObjectLoader> group) {
  const std::lock_guard lock(mutex_);
  group_ = std::move(group);
}

void MovieFrameReader::read_ahead(int index, int count, int wrap) {
  if (!group_) return;
  // Pictures past the group's last are never shown (the clip keeps its last one).
  const int pictures = group_->texture_loader().texture_count();
  std::vector<int> wanted;
  for (int k = 0; k < count; ++k) {
    // With wrap 30, index 28 and count 3 give 28, 29 and 0, so a looping clip has its start ready.
    const int i = wrap > 0 ? (index + k) % wrap : index + k;
    if (i >= 0 && i < pictures) wanted.push_back(i);
  }
  const auto is_wanted = [&wanted](int i) {
    return std::find(wanted.begin(), wanted.end(), i) != wanted.end();
  };
  bool queued = false;
  {
    const std::lock_guard lock(mutex_);
    // Failed pictures' null entries go too, so one that comes back into the window is tried again.
    std::erase_if(ready_, [&](const auto& entry) { return !is_wanted(entry.first); });
    const auto dropped = std::erase_if(queue_, [&](int i) { return !is_wanted(i); });
    frames_being_read -= int(dropped);
    for (const int i : wanted) {
      // The picture in work is not cancelled when it leaves the window; run still stores it, and a
      // later read_ahead drops it.
      if (ready_.contains(i) || i == reading_ || std::find(queue_.begin(), queue_.end(), i) != queue_.end())
        continue;
      queue_.push_back(i);
      ++frames_being_read;
      queued = true;
    }
  }
  if (queued) wake_.notify_one();
}

std::unique_ptr<DecodedTexture> MovieFrameReader::take(int index) {
  const std::lock_guard lock(mutex_);
  const auto it = ready_.find(index);
  // A failed picture stays as its null entry, so it is not read again while it is wanted.
  if (it == ready_.end() || !it->second) return nullptr;
  std::unique_ptr<DecodedTexture> picture = std::move(it->second);
  ready_.erase(it);
  return picture;
}

void MovieFrameReader::open_group() {
  std::unique_ptr<ObjectLoader> loader;
  std::exception_ptr error;
  try {
    // Registered on the main thread, which gives it its index.
    loader = std::make_unique<ObjectLoader>(0, directory_, game_);
    loader->read_index();
  } catch (...) {
    loader.reset();
    error = std::current_exception();
  }
  const std::lock_guard lock(mutex_);
  // The destructor has cleared opening_ and already taken this opening off the count.
  if (!opening_) return;
  opening_ = false;
  opened_ = std::move(loader);
  open_error_ = error;
  --frames_being_read;
}

void MovieFrameReader::run() {
  platform::set_current_thread_name("TvlMovie");
  if (!directory_.empty()) open_group();
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    reading_ = queue_.front();
    queue_.pop_front();
    // The copy, made under the lock, keeps the group alive while decoding runs unlocked and the
    // main thread stays free to queue and take.
    const std::shared_ptr<ObjectLoader> group = group_;
    lock.unlock();
    std::unique_ptr<DecodedTexture> picture;
    try {
      picture = std::make_unique<DecodedTexture>(group->texture_loader().decode_texture(reading_));
    } catch (const std::exception& e) {
      spdlog::error("Assets: cannot read picture {:d} of the movie \"{}\": {}", reading_, group->directory(),
                    e.what());
    }
    lock.lock();
    ready_[reading_] = std::move(picture);
    reading_ = -1;
    // Lowered only after the result is in ready_, so whoever sees the count drop can take the
    // picture.
    --frames_being_read;
  }
}

} // namespace tvl
