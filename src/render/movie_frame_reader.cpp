// Movie pictures read and decoded ahead on a thread of their own.
#include "render/movie_frame_reader.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <vector>

#include <spdlog/spdlog.h>

#include "assets/decoded_texture.hpp"
#include "assets/object_loader.hpp"
#include "assets/texture_loader.hpp"
#include "platform/thread_name.hpp"

namespace tvl {

namespace {

std::atomic<int> frames_being_read{0};

} // namespace

int movie_frames_being_read() { return frames_being_read.load(); }

MovieFrameReader::MovieFrameReader(std::shared_ptr<ObjectLoader> group) : group_(std::move(group)) {
  thread_ = std::thread([this] { run(); });
}

MovieFrameReader::~MovieFrameReader() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    frames_being_read -= int(queue_.size());
    queue_.clear();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void MovieFrameReader::read_ahead(int index, int count, int wrap) {
  // Pictures past the group's last are never shown (the clip keeps its last one).
  const int pictures = group_->texture_loader().texture_count();
  std::vector<int> wanted;
  for (int k = 0; k < count; ++k) {
    const int i = wrap > 0 ? (index + k) % wrap : index + k;
    if (i >= 0 && i < pictures) wanted.push_back(i);
  }
  const auto is_wanted = [&wanted](int i) {
    return std::find(wanted.begin(), wanted.end(), i) != wanted.end();
  };
  bool queued = false;
  {
    const std::lock_guard lock(mutex_);
    std::erase_if(ready_, [&](const auto& entry) { return !is_wanted(entry.first); });
    const auto dropped = std::erase_if(queue_, [&](int i) { return !is_wanted(i); });
    frames_being_read -= int(dropped);
    for (const int i : wanted) {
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

void MovieFrameReader::run() {
  platform::set_current_thread_name("TvlMovie");
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    reading_ = queue_.front();
    queue_.pop_front();
    lock.unlock();
    std::unique_ptr<DecodedTexture> picture;
    try {
      picture = std::make_unique<DecodedTexture>(group_->texture_loader().decode_texture(reading_));
    } catch (const std::exception& e) {
      spdlog::error("Assets: cannot read picture {:d} of the movie \"{}\": {}", reading_, group_->directory(),
                    e.what());
    }
    lock.lock();
    ready_[reading_] = std::move(picture);
    reading_ = -1;
    --frames_being_read;
  }
}

} // namespace tvl
