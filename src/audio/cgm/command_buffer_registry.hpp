// Cragmoor's sound-command registry: the buffers the sound board's handlers read commands from.
// The board itself is not part of the program yet: the registry accepts calls and keeps nothing.
#pragma once

#include <cstdint>

namespace tvl::cgm {

class CommandBufferRegistry {
public:
  CommandBufferRegistry();
  ~CommandBufferRegistry();
  CommandBufferRegistry(const CommandBufferRegistry&) = delete;
  CommandBufferRegistry& operator=(const CommandBufferRegistry&) = delete;

  // The live registry, or null.
  static CommandBufferRegistry* instance();

  void send_call(std::uint16_t call);
};

} // namespace tvl::cgm
