// The entry overlay's drawing over the select screens: the wheel's choices, the letter wheel of
// phone and name entry with the typed text and its area code, the phase's prompts, the remaining
// seconds and the signed-in player's line. Main thread only.
#pragma once

#include <cstdint>

namespace tvl {
class ScreenQuadSink;
}

namespace tvl::neov {

// Font indices of the batcher's font table the front end writes with.
inline constexpr std::int16_t font_medium = 12;

// Draws nothing outside game modes 4 to 6, while the front end is not active, or in phase 5.
void draw_entry_overlay(ScreenQuadSink& batcher);

} // namespace tvl::neov
