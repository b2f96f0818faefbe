// The newer game's catch-up: human-driven cars that trail the leading human car run their
// simulation a little faster.
#pragma once

#include <array>
#include <cstdint>

namespace tvl::neov {

// Per track (0..7): the largest boost and the gap (track distance units) at which it is reached.
inline constexpr std::array<float, 8> catch_up_boost{0.3f, 0.3f, 0.3f, 0.3f, 0.2f, 0.3f, 0.3f, 0.3f};
inline constexpr std::array<float, 8> catch_up_gap{400.0f, 400.0f, 400.0f, 400.0f,
                                                   900.0f, 400.0f, 400.0f, 400.0f};

// Main thread, once per race frame: the catch-up factors (or their reset while catch-up is off),
// then the computer cars' grouping targets.
void update_race_order();
void update_catchup_factors();

} // namespace tvl::neov
