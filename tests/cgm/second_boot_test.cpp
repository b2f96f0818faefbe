// The older game booted twice in one process, as the program does when a player leaves a game for
// the main menu and starts it again: the second boot's race must run exactly as the first one's,
// with nothing carried over from the race before it.
#include "app/application.hpp"
#include "cgm/attract_sequence.hpp"
#include "cgm/attract_state.hpp"
#include "cgm/car_select.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/link_layer.hpp"
#include "cgm/loading_screen.hpp"
#include "cgm/race_hud.hpp"
#include "cgm/race_route.hpp"
#include "core/app_globals.hpp"
#include "game/game_clock.hpp"
#include "game/render_state.hpp"
#include "cgm/race_rig.hpp"
#include "cgm/race_state.hpp"
#include "game/car_records.hpp"
#include "game/race_state.hpp"
#include "game/random_numbers.hpp"
#include "game/road_data.hpp"
#include "game/scene_lighting.hpp"
#include "support/cgm_race_start.hpp"
#include "support/game_runner.hpp"
#include "support/race_state_hash.hpp"
#include "support/replay_check.hpp"

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tvl::test {
namespace {

TickInput pedal(std::uint64_t) { return TickInput{.accelerator = 1.0f}; }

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
  const ReplayHashes race = record_replay(runner, 3000, pedal);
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

// Two races of one session: eight cars on the first track, then four on the last and largest one.
// The hash of every tick from each race's load on, its loading screen included, then of the race.
std::vector<std::uint64_t> two_races_after_a_boot() {
  GameRunner runner({.game = 1});
  Application& app = runner.app();
  runner.run_ticks(20);
  std::vector<std::uint64_t> hashes;
  for (const auto [track, computer_cars] : {std::pair{0, 7}, std::pair{6, 3}}) {
    game::current_track = track;
    set_solo_race_entries(app);
    add_computer_cars_behind_player(std::uint8_t(computer_cars));
    cgm::automatic_transmission = 1;
    game::seed_random(1);
    cgm::prepare_link_start();
    EXPECT_TRUE(start_race_from_car_select(app,
                                           [&] {
                                             runner.run_ticks(1);
                                             hashes.push_back(race_state_hash());
                                           }))
        << "track " << track;
    for (int tick = 0; tick < 200; ++tick) {
      runner.run_ticks(1, pedal);
      hashes.push_back(race_state_hash());
    }
  }
  return hashes;
}

// A second session reads its roads into the buffers the first one left, where a new process had
// none to reuse: its races, from their loads on, hash as the new process's did.
TEST(CgmSecondBoot, RacesAfterASecondBootHashFromTheirLoadsOnAsInANewProcess) {
  // The road grids as a new process has them, with no buffer yet.
  for (RoadBlock& block : game::road_block_pool) block = RoadBlock{};
  const std::vector<std::uint64_t> first = two_races_after_a_boot();
  const std::vector<std::uint64_t> second = two_races_after_a_boot();
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "hash " << i;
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

// The pedal held in attract mode starts a game behind the loading screen.
bool start_a_game(GameRunner& runner) {
  return runner.run_until([] { return cgm::loading_screen != nullptr; }, 1500, pedal);
}

// A solo race of the player alone on the first track, run on to its race mode.
bool race_on_the_first_track(GameRunner& runner) {
  game::current_track = 0;
  set_solo_race_entries(runner.app());
  cgm::prepare_link_start();
  return start_race_from_car_select(runner) &&
         runner.run_until([] { return game::game_mode == cgm::race; }, 3000, pedal);
}

bool hud_shown() {
  return cgm::race_hud_sprites != nullptr &&
         std::ranges::find(game::overlay_images, cgm::race_hud_sprites) != game::overlay_images.end();
}

// A game left for the main menu behind its loading screen, and one left in a race just after a
// checkpoint that gave a time bonus, both come back as a new process has them: the pedal reaches
// the track select, and the next race has its HUD without the last race's checkpoint time or
// BONUS notice.
TEST(CgmSecondBoot, AGameLeftAtTheLoadingScreenOrInARaceStartsAndRacesAgainWithItsHud) {
  GameRunner runner({.game = 1});
  ASSERT_TRUE(start_a_game(runner));
  runner.restart_game_from_menu();
  ASSERT_EQ(game::game_mode, cgm::attract);
  runner.run_ticks(20);
  ASSERT_TRUE(start_a_game(runner)) << "the pedal shows the loading screen again";
  ASSERT_TRUE(
      runner.run_until([] { return game::game_mode == cgm::car_select && cgm::last_sent_track != -1; }, 3000))
      << "the loading screen hands over to the track select";

  runner.restart_game_from_menu();
  runner.run_ticks(20);
  ASSERT_TRUE(race_on_the_first_track(runner));
  ASSERT_TRUE(hud_shown());
  // The checkpoint code's notices, as a checkpoint with a time bonus gives them.
  cgm::show_checkpoint_time(game::countdown_elapsed());
  cgm::bonus_until = game::now_ms<std::uint32_t>() + 3000;
  runner.run_ticks(100, pedal);

  runner.restart_game_from_menu();
  runner.run_ticks(20);
  ASSERT_TRUE(race_on_the_first_track(runner));
  EXPECT_TRUE(hud_shown()) << "the race after the boot has its HUD";
  const std::uint32_t now = game::now_ms<std::uint32_t>();
  EXPECT_LT(static_cast<std::int32_t>(cgm::checkpoint_time_until - now), 0) << "no checkpoint time shows";
  EXPECT_LT(static_cast<std::int32_t>(cgm::bonus_until - now - 1000), 0) << "no BONUS notice shows";
  runner.run_ticks(200, pedal);
  runner.draw_frame("cgm-hud-after-a-second-boot");
}

} // namespace
} // namespace tvl::test
