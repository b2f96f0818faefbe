// Neovista's sound command and reply rings. The interpreter is not part of the program yet.
#pragma once

namespace tvl::neov {

class SoundCommandQueue {
public:
  SoundCommandQueue() = default;
};

} // namespace tvl::neov
