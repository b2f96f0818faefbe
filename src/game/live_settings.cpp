// Live copies of the general settings that the running games read.
#include "game/live_settings.hpp"

namespace tvl::game {

// Written by the main thread (start-up, Apply), read by the simulation thread.
std::atomic<std::uint8_t> metric_units{0};
std::atomic<std::uint8_t> text_language{0};

} // namespace tvl::game
