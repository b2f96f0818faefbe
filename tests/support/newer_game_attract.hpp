// The newer game's attract mode, the start of a game included, stands still until the link has
// given the cabinet its number, about 1.5 s after the game starts: a runner test that starts a game
// or shows an attract step first runs on until then. And the player's race most runner tests start
// from it.
#pragma once

#include "game/race_state.hpp"
#include "neov/game_modes.hpp"
#include "neov/link_slots.hpp"
#include "neov/select_requests.hpp"
#include "support/game_runner.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tvl::test {

// Whether the number came within about 4 s of test clock.
inline bool run_until_cabinet_numbered(GameRunner& runner) {
  return runner.run_until([] { return neov::link_cabinet.cabinet_number_negotiated(); }, 1000);
}

// From the attract mode a player's start into a one-lap race on the first track with the
// automatic, loaded: it waits on the grid for its countdown. at_track_select, when given, runs on
// the track select before the track is chosen.
inline void load_first_track_race(GameRunner& runner, const std::function<void()>& at_track_select = {}) {
  ASSERT_TRUE(run_until_cabinet_numbered(runner));
  neov::track_laps_options[1][0] = 1;
  neov::request_player_start();
  runner.run_ticks(8);
  ASSERT_EQ(game::game_mode, neov::mode_track_select);
  if (at_track_select) ASSERT_NO_FATAL_FAILURE(at_track_select());
  neov::request_track(0);
  neov::request_transmission(true);
  ASSERT_TRUE(runner.run_until_loaded([] { return game::game_mode == neov::mode_load_race; },
                                      [] { return game::game_mode == neov::mode_pre_race; }, 40000));
}

// The same race run on through its countdown until it starts.
inline void start_first_track_race(GameRunner& runner, const std::function<void()>& at_track_select = {}) {
  ASSERT_NO_FATAL_FAILURE(load_first_track_race(runner, at_track_select));
  ASSERT_TRUE(runner.run_until([] { return game::game_mode == neov::mode_race; }, 2000));
}

} // namespace tvl::test
