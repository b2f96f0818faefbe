// The byte that selects the running game: 0 shell, 1 Cragmoor, 2 Neovista.
#pragma once

#include <cstdint>

namespace tvl {

// Written by main and by the main loop between leaving one game and entering the next; the
// other threads only read it while a game runs.
extern std::uint8_t active_game;

} // namespace tvl
