// Cragmoor's sound-command registry.
#include "audio/cgm/command_buffer_registry.hpp"

#include <atomic>

namespace tvl::cgm {
namespace {
std::atomic<CommandBufferRegistry*> live_registry{nullptr};
}

CommandBufferRegistry::CommandBufferRegistry() { live_registry.store(this); }

CommandBufferRegistry::~CommandBufferRegistry() {
  CommandBufferRegistry* self = this;
  live_registry.compare_exchange_strong(self, nullptr);
}

CommandBufferRegistry* CommandBufferRegistry::instance() { return live_registry.load(); }

void CommandBufferRegistry::send_call(std::uint16_t) {}

} // namespace tvl::cgm
