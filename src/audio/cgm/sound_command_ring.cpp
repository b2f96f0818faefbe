// The older game's pending sound-command ring.
#include "audio/cgm/sound_command_ring.hpp"

#include <algorithm>

namespace tvl::cgm {

// Passes commands on in order through a locked ring, bypassing it when nothing waits. The send
// function runs with the lock held, both here and while draining, so it must not call back into
// the ring.
void SoundCommandRing::submit(std::span<const std::uint16_t> words, SendWords send) {
  std::lock_guard guard(lock_);
  if (read_ == write_) {
    if (!words.empty() && words.size() <= max_words) send(words);
    return;
  }
  append_locked(words);
}

bool SoundCommandRing::append(std::span<const std::uint16_t> words) {
  std::lock_guard guard(lock_);
  return append_locked(words);
}

bool SoundCommandRing::append_locked(std::span<const std::uint16_t> words) {
  if (words.empty() || words.size() > max_words) return false;
  // One entry stays unused so that equal indices mean only empty; the ring therefore holds at most
  // 4095 commands.
  if ((write_ + 1) % capacity == read_) return false;
  Entry& entry = entries_[write_];
  std::copy(words.begin(), words.end(), entry.begin());
  entry[16] = static_cast<std::uint16_t>(words.size());
  write_ = (write_ + 1) % capacity;
  return true;
}

void SoundCommandRing::drain(bool deliver, SendWords send) {
  std::lock_guard guard(lock_);
  while (read_ != write_) {
    const Entry& entry = entries_[read_];
    const std::size_t count = std::min<std::size_t>(entry[16] & 0xFF, max_words);
    if (deliver) send(std::span<const std::uint16_t>(entry.data(), count));
    read_ = (read_ + 1) % capacity;
  }
}

bool SoundCommandRing::empty() const {
  std::lock_guard guard(lock_);
  return read_ == write_;
}

std::uint32_t SoundCommandRing::size() const {
  std::lock_guard guard(lock_);
  // Adding capacity covers a wrapped write index: write 3 and read 4090 give 9.
  return (write_ + capacity - read_) % capacity;
}

} // namespace tvl::cgm
