// The older game booted twice in one process, as the program does when a player leaves a game for
// the main menu and starts it again: the second boot's race must run exactly as the first one's,
// with nothing carried over from the race before it.
#include "app/application.hpp"
#include "cgm/front_end.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/link_layer.hpp"
#include "cgm/race_rig.hpp"
#include "cgm/race_state.hpp"
#include "game/car_records.hpp"
#include "game/race_state.hpp"
#include "game/random_numbers.hpp"
#include "support/game_runner.hpp"
#include "support/replay_check.hpp"

#include <gtest/gtest.h>

namespace tvl::test {
namespace {

// A solo race with three computer cars behind the player, the automatic transmission chosen,
// driven with the pedal held from the grid; its hashes from the start of the race.
ReplayHashes race_after_a_boot() {
  GameRunner runner({.game = 1});
  Application& app = runner.app();
  runner.run_ticks(20);
  EXPECT_EQ(game::game_mode, cgm::attract);
  cgm::setup_solo_race_entries(app);
  add_computer_cars_behind_player(3);
  cgm::automatic_transmission = 1;
  game::seed_random(1);
  EXPECT_TRUE(cgm::load_solo_race_data(app));
  cgm::prepare_link_start();
  cgm::start_solo_race(app);
  const ReplayHashes race =
      record_replay(runner, 3000, [](std::uint64_t) { return TickInput{.accelerator = 1.0f}; });
  EXPECT_EQ(game::game_mode, cgm::race);
  EXPECT_GT(game::car_sim_records[1].speed, 20.0f) << "the computer cars drive";
  return race;
}

TEST(CgmSecondBoot, ARaceAfterAnotherRaceInTheSameProcessRunsAsTheFirst) {
  const ReplayHashes first = race_after_a_boot();
  const ReplayHashes second = race_after_a_boot();
  ASSERT_EQ(first.hashes.size(), second.hashes.size());
  for (std::size_t i = 0; i < first.hashes.size(); ++i)
    EXPECT_EQ(first.hashes[i], second.hashes[i])
        << "the races part by tick " << (i + 1) * replay_hash_interval;
}

} // namespace
} // namespace tvl::test
