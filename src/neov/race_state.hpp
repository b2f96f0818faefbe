// The newer game's race state that the renderer, steering and sound read.
#pragma once

#include <array>
#include <cstdint>

namespace tvl::neov {

// 1 while the current track is run mirrored. Set by the race set-up between races; read by the
// frame (mirrored drawing), the steering read-out and the sound pan.
extern std::uint8_t mirror_track;
// The two transmission-choice flags the game start sets; while both are 1 the player's car may
// still switch to manual at the start. Changed by the game's start-up and flow.
extern std::array<std::uint8_t, 2> transmission_choice_enabled;

} // namespace tvl::neov
