// Program-wide state of the application core that other areas read.
#pragma once

#include <atomic>
#include <cstdint>

namespace tvl {

// The running game: 0 shell, 1 Cragmoor, 2 Neovista. Written only by the main thread (by main
// before the Application exists and at game switches); other threads only read it.
extern std::atomic<std::uint8_t> active_game;

} // namespace tvl
