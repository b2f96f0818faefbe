// Neovista's voice mixer and echo. The mixer is not part of the program yet.
#pragma once

namespace tvl::neov {

class Mixer {
public:
  Mixer() = default;
};

} // namespace tvl::neov
