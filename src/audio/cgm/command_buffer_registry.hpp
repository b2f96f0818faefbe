// Cragmoor's sound-command registry: turns sound calls into commands in the buffers of the sound
// board's handlers, and wakes the board.
#pragma once

#include "audio/cgm/command_buffer.hpp"
#include "audio/cgm/sound_command.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <vector>

namespace tvl::cgm {

class CommandBufferRegistry {
public:
  using WakeCallback = std::function<void(int handler)>;

  CommandBufferRegistry();
  ~CommandBufferRegistry();
  CommandBufferRegistry(const CommandBufferRegistry&) = delete;
  CommandBufferRegistry& operator=(const CommandBufferRegistry&) = delete;

  // The live registry, or null.
  static CommandBufferRegistry* instance();

  void send_call(std::uint16_t call);
  // command.code holds the call word. Calls outside 0x8000..0x80FF, a wrong argument count and
  // calls made while no board runs are dropped without a word.
  void send_command(const SoundCommand& command);

  // Board thread, at its start and teardown only.
  CommandBuffer& add_buffer(std::uint8_t handler, std::uint8_t flag);
  void clear();
  void set_wake_callback(WakeCallback wake);

  // Throws std::runtime_error when the handler has no buffer.
  CommandBuffer& find_buffer(int handler);

private:
  CommandBuffer* buffer_for(int handler) const;

  // Guards buffers_ and wake_: senders hold it shared for a whole send, the board thread
  // exclusively while it adds or clears them, so a board that stops under a sender is safe.
  mutable std::shared_mutex lock_;
  std::vector<std::unique_ptr<CommandBuffer>> buffers_;
  WakeCallback wake_;
};

} // namespace tvl::cgm
