// The newer game's attract mode, the start of a game included, stands still until the link has
// given the cabinet its number, about 1.5 s after the game starts: a runner test that starts a game
// or shows an attract step first runs on until then.
#pragma once

#include "neov/link_slots.hpp"
#include "support/game_runner.hpp"

namespace tvl::test {

// Whether the number came within about 4 s of test clock.
inline bool run_until_cabinet_numbered(GameRunner& runner) {
  return runner.run_until([] { return neov::link_cabinet.cabinet_number_negotiated(); }, 1000);
}

} // namespace tvl::test
