// Texts laid over the newer game's attract screens: the version line, the press-gas prompt, the
// free-game target times of the first five tracks, and on the join step the JOIN NOW banner with
// the seconds left. Positions on the 640 x 480 virtual screen, y up. Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace tvl {
class ScreenQuadSink;
}

namespace tvl::neov {

inline constexpr std::uint8_t version_attract_step = 4;
inline constexpr std::uint8_t join_attract_step = 36;

// Set by the attract logic while the free-game screen is up; consumed by the thresholds' drawing.
extern std::uint8_t free_game_thresholds_requested;
// The join step was shown in the previous attract frame.
extern std::uint8_t join_shown_before;

void draw_attract_texts(ScreenQuadSink& batcher);
void draw_free_game_thresholds_once(ScreenQuadSink& batcher);
void draw_build_version(ScreenQuadSink& batcher);
// The version text block's seven lines, the block left readable (the version step masks it again).
void draw_version_text(ScreenQuadSink& batcher);
void draw_join_countdown(ScreenQuadSink& batcher);
void draw_join_banner(ScreenQuadSink& batcher);
void draw_press_gas_prompt(ScreenQuadSink& batcher);
void draw_free_game_thresholds(ScreenQuadSink& batcher);
// A free-game target as shown: the time, followed by the lap count unless it is 3.
std::string free_game_target_text(std::int32_t ms, std::int32_t laps);
// Once a sound request of the newer game's sound layer has ended in state 2.
bool sound_request_ended();

} // namespace tvl::neov
