// The fixed ring of 32 commands behind each sound-board handler.
#include "audio/cgm/command_buffer.hpp"

#include <mutex>

namespace tvl::cgm {

// Keeps the commands in a ring under a shared mutex: a push into a full ring moves read_ along
// with write_, dropping the oldest, and a pop from an empty one returns a default command.
void CommandBuffer::push(const SoundCommand& command) {
  std::unique_lock guard(lock_);
  ring_[write_] = command;
  write_ = (write_ + 1) % capacity;
  if (count_ == capacity)
    read_ = write_;
  else
    ++count_;
}

SoundCommand CommandBuffer::pop() {
  std::unique_lock guard(lock_);
  if (count_ == 0) return {};
  SoundCommand command = ring_[read_];
  read_ = (read_ + 1) % capacity;
  --count_;
  return command;
}

bool CommandBuffer::has_commands() const {
  std::shared_lock guard(lock_);
  return count_ != 0;
}

} // namespace tvl::cgm
