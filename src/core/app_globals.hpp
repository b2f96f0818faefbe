// Program-wide state of the application core that other areas read.
#pragma once

#include <atomic>
#include <cstdint>

namespace tvl {

// The running game: 0 shell, 1 Cragmoor, 2 Neovista. Written only by the main thread (by main
// before the Application exists and at game switches); other threads only read it.
extern std::atomic<std::uint8_t> active_game;

// Set at start-up when another instance of the program is already running: that one keeps the
// configuration file and the save data, and this one writes neither, so that neither instance
// silently overwrites what the other saved.
extern std::atomic<bool> save_data_read_only;

} // namespace tvl
