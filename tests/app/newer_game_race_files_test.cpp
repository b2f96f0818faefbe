// A player's race whose track files, read on the upload thread beside its groups, are as a drive
// may hold them: a file the race cannot do without, missing or damaged, is named in the window and
// in the log; one the track can do without leaves the race on its grid.
#include "app/application.hpp"
#include "app/ui_layer.hpp"
#include "core/config.hpp"
#include "game/race_state.hpp"
#include "neov/game_modes.hpp"
#include "neov/select_requests.hpp"
#include "support/game_data.hpp"
#include "support/game_runner.hpp"
#include "support/log_capture.hpp"
#include "support/newer_game_attract.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tvl::test {
namespace {

using RaceTrackFile = NewerTrackFileCase;

class NewerRaceTrackFiles : public ::testing::TestWithParam<RaceTrackFile> {};

TEST_P(NewerRaceTrackFiles, APlayersRaceTakesItsTrackFilesAsTheyAre) {
  const RaceTrackFile& c = GetParam();
  TempDir data{"race-track-files"};
  const std::unique_ptr<GameRunner> started = start_with_damaged_track_file(data.path(), c);
  GameRunner& runner = *started;
  const LogCapture log;
  neov::request_player_start();
  runner.run_ticks(8);
  neov::request_track(0);
  neov::request_transmission(true);
  // The message on show is read anew each time: the window's messages wait in a queue.
  const auto shown = [&] { return runner.app().ui->message(); };
  runner.run_until_loaded([] { return game::game_mode == neov::mode_load_race; },
                          [&] { return game::game_mode != neov::mode_load_race || !shown().empty(); }, 40000);
  runner.run_ticks(40);
  ASSERT_TRUE(runner.running());
  const std::string message = shown();
  EXPECT_EQ(message.find(c.file) != std::string::npos, c.named) << message;
  if (c.named) {
    EXPECT_NE(log.text().find(c.file), std::string::npos) << log.text();
    return;
  }
  if (c.race_runs) {
    EXPECT_TRUE(game::game_mode == neov::mode_pre_race || game::game_mode == neov::mode_race)
        << game::game_mode;
  } else {
    EXPECT_EQ(game::game_mode, neov::mode_attract) << "back to the attract mode";
  }
}

INSTANTIATE_TEST_SUITE_P(Files, NewerRaceTrackFiles,
                         ::testing::Values(RaceTrackFile{"TRACKS/TRACK1/roaddat.rom", true, false, true},
                                           RaceTrackFile{"TRACKS/TRACK1/worlds.rom", true, false, true},
                                           RaceTrackFile{"TRACKS/TRACK1/dpath.rom", false, false, true},
                                           RaceTrackFile{"TRACKS/TRACK1/progress.rom", true, true, false},
                                           RaceTrackFile{"TRACKS/TRACK1/dobs.rom", true, true, false},
                                           RaceTrackFile{"CARS/CAR5/COL1/dobs.rom", true, true, false}));

} // namespace
} // namespace tvl::test
