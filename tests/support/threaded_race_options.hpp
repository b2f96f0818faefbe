// The game runner's options for the ThreadSanitizer races, shared with the race planted to check
// that the tool still sees the frame against the tick under every thread and lock they bring in.
#pragma once

#include "core/config.hpp"
#include "support/game_runner.hpp"

#include <cstdint>

namespace tvl::test {

// A small window: the software driver draws the few drawn frames sooner. With live clocks the
// tick's and the frame's reads of the game clocks step them beside the clock thread, as in the
// program. With both games' data the shell can start either game. The interface's scale is set,
// as in a settings file the program saved, so its fonts are built on their own thread beside the
// start.
inline GameRunnerOptions threaded_race_options(std::uint8_t game, bool both_games, bool live_clocks) {
  return {.game = game,
          .both_games = both_games,
          .width = 320,
          .height = 240,
          .live_clocks = live_clocks,
          .configure = [](Config& config) { config.display.interface_scale = 1.0f; }};
}

} // namespace tvl::test
