// The older game's solo race with computer cars behind the player, started on the game runner from
// the attract sequence: the start the runner tests of its race screens share.
#pragma once

#include "app/application.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/link_layer.hpp"
#include "cgm/race_rig.hpp"
#include "game/race_state.hpp"
#include "support/cgm_race_start.hpp"
#include "support/game_runner.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace tvl::test {

// From the attract sequence a solo race of the player's car and computer_cars computer cars behind
// it on the grid, loaded through the car select's race load: it waits on the grid for its
// countdown.
inline void start_solo_race_from_attract(GameRunner& runner, std::uint8_t computer_cars) {
  runner.run_ticks(20);
  ASSERT_EQ(game::game_mode, cgm::attract);
  set_solo_race_entries(runner.app());
  add_computer_cars_behind_player(computer_cars);
  cgm::prepare_link_start();
  ASSERT_TRUE(start_race_from_car_select(runner));
}

// A runner on the older game's generated data set.
class CgmSoloRaceTest : public ::testing::Test {
protected:
  // A solo race of the player's car and three computer cars behind it, run through the start's
  // count of 3, 2, 1 into the race.
  void start_race_with_computer_cars() {
    ASSERT_NO_FATAL_FAILURE(start_solo_race_from_attract(runner, 3));
    runner.run_ticks(600);
    ASSERT_EQ(game::game_mode, cgm::pre_race);
    runner.run_ticks(40);
    ASSERT_EQ(game::game_mode, cgm::race);
  }

  GameRunner runner{{.game = 1}};
};

} // namespace tvl::test
