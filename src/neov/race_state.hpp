// The newer game's race state that the renderer, steering and sound read.
#pragma once

#include <cstdint>

namespace tvl::neov {

// 1 while the current track is run mirrored. Set by the race set-up between races; read by the
// frame (mirrored drawing), the steering read-out and the sound pan.
extern std::uint8_t mirror_track;

} // namespace tvl::neov
