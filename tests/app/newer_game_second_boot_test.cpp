// The newer game booted a second time in one process, as the program does when a player is sent
// back to the main menu (a data file the game could not read) and starts the game again there:
// the attract mode after the second boot shows what the first one showed, its first demo race
// on the track the first boot's drew, with its cars and gear as a new process has them.
#include "game/car_records.hpp"
#include "game/race_state.hpp"
#include "game/random_numbers.hpp"
#include "neov/attract_steps.hpp"
#include "neov/game_modes.hpp"
#include "support/game_runner.hpp"
#include "support/race_state_hash.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvl::test {
namespace {

// What the attract mode shows every 500 ticks from a boot on: its step, the mode, the demo race's
// track, cars and gear, and the race's hash.
std::vector<std::string> attract_after_a_boot(GameRunner& runner, const std::string& demo_shot) {
  std::vector<std::string> seen;
  for (int sample = 0; sample < 40; ++sample) {
    runner.run_ticks(500);
    // Well into the first demo race.
    if (sample == 20) runner.draw_frame(demo_shot);
    seen.push_back(fmt::format("sample {}: step {} mode {} demo {} track {} cars {} gear {} hash {:x}",
                               sample, neov::attract_state.shown_step, game::game_mode, game::demo_race,
                               game::current_track, game::car_count, game::selected_gear.load(),
                               race_state_hash()));
  }
  return seen;
}

TEST(NewerGameSecondBoot, TheAttractAfterASecondBootShowsWhatTheFirstShowed) {
  // The attract's own draws come from the platform's random device: both boots get the same.
  game::seed_random_uniform(20651);
  GameRunner runner({.game = 2});
  const std::vector<std::string> first = attract_after_a_boot(runner, "newer-demo-race-after-the-first-boot");
  game::seed_random_uniform(20651);
  runner.restart_game_from_menu();
  const std::vector<std::string> second = attract_after_a_boot(runner, "newer-demo-race-after-a-second-boot");
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], second[i]) << "sample " << i;
}

} // namespace
} // namespace tvl::test
