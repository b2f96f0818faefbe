// The newer game booted a second time in one process, as the program does when a player is sent
// back to the main menu (a data file the game could not read) and starts the game again there:
// the attract mode after the second boot shows what the first one showed, its first demo race
// on the track the first boot's drew, with its cars and gear as a new process has them, and its
// first track screen races on its own track whatever screen the first session ended on, and a
// player's race loads its own groups whatever load the first session left.
#include "app/application.hpp"
#include "audio/neov/sound_command_queue.hpp"
#include "audio/neov/sound_globals.hpp"
#include "audio/neov/music_control.hpp"
#include "game/car_records.hpp"
#include "game/loading_screen_timer.hpp"
#include "game/race_state.hpp"
#include "game/random_numbers.hpp"
#include "neov/attract_steps.hpp"
#include "neov/demo_race.hpp"
#include "neov/front_end.hpp"
#include "neov/game_modes.hpp"
#include "support/game_runner.hpp"
#include "support/newer_game_attract.hpp"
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

// The session before the second boot ended on a track screen with its demo race running: the
// second boot's first track screen races on its own track, not on the one the demos would take
// next.
TEST(NewerGameSecondBoot, TheFirstTrackScreenAfterASecondBootRacesOnItsOwnTrack) {
  GameRunner runner({.game = 2});
  const auto track_screen_racing = [&](std::uint8_t step) {
    ASSERT_TRUE(run_until_cabinet_numbered(runner));
    neov::attract_step = step;
    game::set_countdown(60000);
    ASSERT_TRUE(runner.run_until_loaded(
        [] { return neov::demo_race_loading(); },
        [step] { return neov::attract_state.shown_step == step && game::race_simulation_running == 1; },
        2000));
    runner.run_ticks(100);
  };
  ASSERT_NO_FATAL_FAILURE(track_screen_racing(19));
  ASSERT_EQ(neov::demo_track_step.started, 1);
  ASSERT_EQ(game::current_track, 1);
  runner.restart_game_from_menu();
  ASSERT_NO_FATAL_FAILURE(track_screen_racing(17));
  runner.draw_frame("newer-first-track-screen-after-a-second-boot");
  EXPECT_EQ(game::current_track, 0) << "the first track's screen";
  EXPECT_EQ(neov::demo_race_state.last_track, 0) << "the demo race on it";
  EXPECT_EQ(neov::demo_track_step.started, 1);
}

// The player went back to the menu while a track's song played: the second boot stops it on the
// board's stream, and the boot's opening clip is heard with its own song.
TEST(NewerGameSecondBoot, ASongTheFirstSessionLeftPlayingStopsAndTheOpeningSongIsHeard) {
  GameRunner runner({.game = 2});
  ASSERT_TRUE(run_until_cabinet_numbered(runner));
  runner.run_ticks(100);
  neov::play_music(2, false);
  runner.run_ticks(100);
  ASSERT_EQ(neov::music_state.current_song.load(), 2);
  runner.restart_game_from_menu();
  // From here the test takes the commands off the board's ring in place of its sound thread.
  Application& app = runner.app();
  app.audio.stop_game_audio(2);
  app.audio.neov_queue.run_commands();
  EXPECT_EQ(app.audio.neov_mixer.current_stream(), 0) << "the last session's song plays on";
  EXPECT_FALSE(app.audio.neov_mixer.streams_enabled());
  std::vector<int> selected;
  runner.set_after_tick([&](std::uint64_t) {
    for (neov::SoundCommand c; app.audio.neov_queue.pop(c);)
      if (c.word == 0x5520) selected.push_back(c.args[0]);
  });
  ASSERT_TRUE(run_until_cabinet_numbered(runner));
  runner.run_ticks(50);
  ASSERT_EQ(neov::attract_state.shown_step, 14);
  EXPECT_EQ(selected, std::vector<int>{28}) << "the opening clip's song";
}

// A session left while a player's race loaded (a file it needed could not be read): after the
// second boot the next player's race loads its groups and files again, instead of taking the
// last session's loading screen for its own and starting with nothing loaded.
TEST(NewerGameSecondBoot, APlayersRaceAfterASessionLeftDuringARaceLoadLoadsItsGroups) {
  GameRunner runner({.game = 2});
  const auto start_race = [&] {
    ASSERT_TRUE(run_until_cabinet_numbered(runner));
    neov::request_player_start();
    runner.run_ticks(8);
    neov::request_track(0);
    neov::request_transmission(true);
    // Tick by tick: the load runs in wall time, and is still on its way at the first tick of it.
    for (int i = 0; i < 4000 && game::game_mode != neov::mode_load_race; ++i) runner.run_ticks(1);
    ASSERT_EQ(game::game_mode, neov::mode_load_race);
  };
  start_race();
  runner.restart_game_from_menu("HUD/textures.rom");
  EXPECT_FALSE(game::loading_screen_timer_running()) << "the last session's loading screen";
  start_race();
  EXPECT_NE(neov::race_asset_request, 0) << "the race's groups were never asked for";
  EXPECT_TRUE(runner.run_until_loaded([] { return game::game_mode == neov::mode_load_race; },
                                      [] { return game::game_mode == neov::mode_pre_race; }, 40000));
  runner.run_ticks(400);
  runner.draw_frame("newer-race-after-a-session-left-during-a-race-load");
}

} // namespace
} // namespace tvl::test
