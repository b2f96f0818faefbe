// Cragmoor's sound-command registry.
#include "audio/cgm/command_buffer_registry.hpp"

#include "audio/cgm/sound_call_table.hpp"

#include <atomic>
#include <fmt/format.h>
#include <mutex>
#include <stdexcept>

namespace tvl::cgm {
namespace {
// Routes sound calls to the board's handlers: a call word selects a table row, whose handler names
// the buffer and whose code replaces the word in the queued copy. The buffers and the wake
// callback come from the board thread, and a send that finds no buffer does nothing.
std::atomic<CommandBufferRegistry*> live_registry{nullptr};
}

CommandBufferRegistry::CommandBufferRegistry() {
  buffers_.reserve(4);
  live_registry.store(this);
}

CommandBufferRegistry::~CommandBufferRegistry() {
  CommandBufferRegistry* self = this;
  // Clears the pointer only if it still names this registry, so destroying an older one leaves a
  // newer one in place.
  live_registry.compare_exchange_strong(self, nullptr);
}

CommandBufferRegistry* CommandBufferRegistry::instance() { return live_registry.load(); }

void CommandBufferRegistry::send_call(std::uint16_t call) {
  SoundCommand command;
  command.code = call;
  send_command(command);
}

void CommandBufferRegistry::send_command(const SoundCommand& command) {
  if (command.code < 0x8000 || command.code > 0x80FF) return;
  // The range check above keeps the index within 0 to 255: 0x8012 reads row 0x12.
  const SoundCallRow& row = sound_call_table[command.code & 0x7FFF];
  if (command.arg_count != row.arg_count) return;
  std::shared_lock guard(lock_);
  CommandBuffer* buffer = buffer_for(row.handler);
  if (!buffer) return;
  SoundCommand queued = command;
  queued.code = row.code;
  buffer->push(queued);
  // Wakes after the push, so the command is there to be found. The callback runs under the shared
  // lock and must not call back into methods that take it exclusively.
  if (wake_) wake_(row.handler);
}

CommandBuffer& CommandBufferRegistry::add_buffer(std::uint8_t handler, std::uint8_t flag) {
  std::unique_lock guard(lock_);
  buffers_.push_back(std::make_unique<CommandBuffer>(handler, flag));
  return *buffers_.back();
}

void CommandBufferRegistry::clear() {
  std::unique_lock guard(lock_);
  buffers_.clear();
}

void CommandBufferRegistry::set_wake_callback(WakeCallback wake) {
  std::unique_lock guard(lock_);
  wake_ = std::move(wake);
}

CommandBuffer& CommandBufferRegistry::find_buffer(int handler) {
  std::shared_lock guard(lock_);
  if (CommandBuffer* buffer = buffer_for(handler)) return *buffer;
  throw std::runtime_error(
      fmt::format("Attempted to find command buffer for unregistered handler ID: {:d}", handler));
}

CommandBuffer* CommandBufferRegistry::buffer_for(int handler) const {
  for (const auto& b : buffers_)
    if (b->handler_id == handler) return b.get();
  return nullptr;
}

} // namespace tvl::cgm
