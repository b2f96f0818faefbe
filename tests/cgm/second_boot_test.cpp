// The older game booted twice in one process, as the program does when a player leaves a game for
// the main menu and starts it again: the second boot's race must run exactly as the first one's,
// with nothing carried over from the race before it.
#include "app/application.hpp"
#include "cgm/attract_sequence.hpp"
#include "cgm/attract_state.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/link_layer.hpp"
#include "cgm/race_rig.hpp"
#include "cgm/race_state.hpp"
#include "game/car_records.hpp"
#include "game/race_state.hpp"
#include "game/random_numbers.hpp"
#include "game/scene_lighting.hpp"
#include "support/cgm_race_start.hpp"
#include "support/game_runner.hpp"
#include "support/race_state_hash.hpp"
#include "support/replay_check.hpp"

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvl::test {
namespace {

// A solo race with three computer cars behind the player, the automatic transmission chosen,
// driven with the pedal held from the grid; its hashes from the start of the race.
ReplayHashes race_after_a_boot() {
  GameRunner runner({.game = 1});
  Application& app = runner.app();
  runner.run_ticks(20);
  EXPECT_EQ(game::game_mode, cgm::attract);
  set_solo_race_entries(app);
  add_computer_cars_behind_player(3);
  cgm::automatic_transmission = 1;
  game::seed_random(1);
  cgm::prepare_link_start();
  EXPECT_TRUE(start_race_from_car_select(runner));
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

// What the attract sequence shows, sampled every 250 ticks: its step, the demo race's track and
// viewed car, the fog, and the race's hash.
std::vector<std::string> attract_after_a_boot() {
  // The attract's own draws come from the platform's random device: both boots get the same.
  game::seed_random_uniform(20651);
  GameRunner runner({.game = 1});
  std::vector<std::string> seen;
  for (int sample = 0; sample < 32; ++sample) {
    runner.run_ticks(250);
    StableHash fog;
    fog.add(game::fog_mode, game::fog_levels);
    seen.push_back(fmt::format("tick {}: step {} shown {} demo {} track {} viewed {} fog {:x} hash {:x}",
                               runner.ticks(), cgm::attract_step, cgm::shown_attract_step, game::demo_race,
                               game::current_track, game::viewed_car, fog.value(), race_state_hash()));
  }
  return seen;
}

// A second boot's attract starts where the first one's did: the same steps, demo tracks and races.
TEST(CgmSecondBoot, TheAttractAfterASecondBootShowsWhatTheFirstShowed) {
  const std::vector<std::string> first = attract_after_a_boot();
  const std::vector<std::string> second = attract_after_a_boot();
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "sample " << i;
}

} // namespace
} // namespace tvl::test
