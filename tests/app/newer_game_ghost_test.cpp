// Ghosts through the program: a race alone on the generated ring, without computer cars, records
// the player's drive and keeps it in the track's phantom file; the next race on the track loads it
// and replays it as a translucent car that follows the recorded drive between its samples, shown
// beside the player's car, listed in the standings and marked on the minimap, and finishes at its
// recorded time. Screenshot of the ghost in view.
#include "app/application.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/object_tree.hpp"
#include "game/race_state.hpp"
#include "neov/car_models.hpp"
#include "neov/game_modes.hpp"
#include "neov/ghost_record.hpp"
#include "neov/ghost_replay.hpp"
#include "neov/race_finish.hpp"
#include "neov/race_hud.hpp"
#include "neov/race_seams.hpp"
#include "neov/select_requests.hpp"
#include "neov/select_wheel.hpp"
#include "support/game_runner.hpp"
#include "support/newer_game_attract.hpp"
#include "support/ring_drive.hpp"
#include "support/temp_dir.hpp"
#include "neov/demo_race.hpp"
#include "neov/attract_steps.hpp"
#include "neov/track_progress.hpp"
#include "core/config.hpp"
#include "support/game_data/track_data.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace tvl::test {
namespace {

constexpr std::uint32_t hidden_bits = game::node_model_hidden | game::node_branch_hidden;

// Round the ring at a pace below `mph`.
InputScript drive_at(float mph) {
  return [mph](std::uint64_t) {
    TickInput input;
    const game::CarSimRecord& car = game::car_sim_records[0];
    input.steering = steering_round_the_ring(car, game_data::track_shape(2, 0));
    input.accelerator = car.speedometer < mph ? 0.8f : 0.2f;
    return input;
  };
}

class NewerGameGhost : public ::testing::Test {
protected:
  GameRunner runner_{{.game = 2}};

  // From the attract mode into a one-lap race alone on the first track, to its start.
  void start_race_alone() {
    ASSERT_EQ(game::game_mode, neov::mode_attract);
    ASSERT_TRUE(run_until_cabinet_numbered(runner_));
    neov::track_laps_options[1][0] = 1;
    neov::request_player_start();
    runner_.run_ticks(8);
    ASSERT_EQ(game::game_mode, neov::mode_track_select);
    neov::request_track(0);
    runner_.run_ticks(8);
    neov::drones_enabled = 0;
    neov::select_state.no_drones = 1;
    neov::request_transmission(true);
    ASSERT_TRUE(runner_.run_until_loaded([] { return game::game_mode == neov::mode_load_race; },
                                         [] { return game::game_mode == neov::mode_race; }, 40000));
    EXPECT_EQ(game::car_count, 1) << "no computer cars";
  }
};

TEST_F(NewerGameGhost, ADriveRecordedInOneRaceReplaysAsAGhostInTheNext) {
  runner_.run_ticks(10);
  start_race_alone();
  EXPECT_EQ(neov::ghost_replay.recording, 1) << "a race alone records";
  // Where the player's car was at each race time.
  std::map<std::int32_t, game::Vec3> drive;
  runner_.set_after_tick([&drive](std::uint64_t) {
    if (game::game_mode == neov::mode_race && game::car_race_records[0].race_time_ms == 0)
      drive[game::countdown_elapsed()] = game::car_race_records[0].position;
  });
  ASSERT_TRUE(
      runner_.run_until([] { return game::game_mode == neov::mode_results; }, 60000, drive_at(90.0f)));
  runner_.set_after_tick({});
  const std::int32_t recorded_time = game::car_race_records[0].race_time_ms;
  ASSERT_GT(recorded_time, 0) << "the lap was finished";
  ASSERT_TRUE(runner_.run_until([] { return game::game_mode == neov::mode_attract; }, 3000));
  runner_.run_ticks(10);

  // The next race loads the drive from the phantom file.
  start_race_alone();
  std::size_t index = 0;
  while (index < static_cast<std::size_t>(neov::ghost_table.count) &&
         neov::ghost_table.ghosts[index]->race_time != static_cast<std::uint32_t>(recorded_time))
    ++index;
  ASSERT_LT(index, static_cast<std::size_t>(neov::ghost_table.count)) << "the recorded ghost was loaded";
  neov::GhostRecord& ghost = *neov::ghost_table.ghosts[index];
  EXPECT_EQ(ghost.laps, 1);
  EXPECT_EQ(ghost.hidden, 0);
  EXPECT_GT(ghost.path.sample_count, 20);
  ASSERT_GT(ghost.body_object, 0) << "the ghost has a body";
  EXPECT_GE(neov::ghost_texture_bank[index], 0) << "from its own car set";
  EXPECT_NE(game::object_tree.node(ghost.body_object).translucency, 255);
  // The standings at the screen's right edge list the player and every ghost from the start.
  const std::vector<std::uint8_t> rows = neov::standings_list();
  EXPECT_EQ(rows.size(), 1u + static_cast<std::size_t>(neov::ghost_table.count));
  EXPECT_NE(std::find(rows.begin(), rows.end(), std::uint8_t{0}), rows.end());
  EXPECT_NE(std::find(rows.begin(), rows.end(), static_cast<std::uint8_t>(8 + index)), rows.end());

  // Driven slower, the player falls behind the ghost, which keeps to the recorded drive.
  int compared = 0;
  for (int step = 0; step < 40; ++step) {
    runner_.run_ticks(100, drive_at(35.0f));
    if (game::game_mode != neov::mode_race) break;
    const std::int32_t now = game::countdown_elapsed();
    const float recorded_at = static_cast<float>(now) * ghost.inverse_scale + ghost.time_offset;
    const auto after = drive.lower_bound(static_cast<std::int32_t>(recorded_at));
    if (after == drive.end() || after == drive.begin() || recorded_at > static_cast<float>(recorded_time))
      continue;
    const game::ObjectNode& body = game::object_tree.node(ghost.body_object);
    EXPECT_EQ(body.flags & hidden_bits, 0u) << "shown while it drives, at " << now;
    const game::Vec3 d = ghost.position - after->second;
    // Samples lie 30 ft apart and the replay blends them linearly in time: while the car still
    // gathers speed the blend may trail its drive by a few feet.
    EXPECT_LT(std::sqrt(game::dot(d, d)), 10.0f) << "on the recorded drive at " << now;
    ++compared;
    if (step == 16) runner_.draw_frame("newer-ghost-ahead");
    // A drawn frame can leave the shell's interface holding the input focus.
    runner_.app().input.set_ui_focus(0);
  }
  EXPECT_GT(compared, 10);
  // Past its recorded time the ghost has finished; past its last sample (it drove on a little
  // after the line) it is gone. A drive slower than the free game's target time replays sped up
  // to it: its samples come that much sooner.
  ASSERT_TRUE(runner_.run_until([&] { return game::countdown_elapsed() > ghost.target_time + 500; }, 40000,
                                drive_at(35.0f)));
  EXPECT_EQ(neov::race_slot_finish_time(game::race_car_count + index), ghost.target_time);
  const auto last_sample = static_cast<std::int32_t>(
      (static_cast<float>(neov::zpath_sample(ghost.path, ghost.path.sample_count - 1).time) -
       ghost.time_offset) /
      ghost.inverse_scale);
  ASSERT_TRUE(runner_.run_until([&] { return game::countdown_elapsed() > last_sample + 500; }, 4000,
                                drive_at(35.0f)));
  EXPECT_NE(game::object_tree.node(ghost.body_object).flags & hidden_bits, 0u);
  EXPECT_EQ(runner_.validation_errors(), 0u);
}

// A reference-path file with a branch: the first track's centre line as its main path, and a
// branch 6 ft beside it over five of its samples on a clock of its own.
std::vector<std::uint8_t> branched_reference_file() {
  const std::vector<game_data::ReferenceSample> main =
      game_data::loop_reference_samples(game_data::track_shape(2, 0));
  std::vector<game_data::ReferenceSample> branch;
  for (std::size_t i = 0; i < 5; ++i) {
    game_data::ReferenceSample s = main[10 + i];
    s.position.x += 6.0f;
    s.track_distance = 0.0f;
    s.time_ms = 70000 + 1000 * static_cast<std::int32_t>(i);
    branch.push_back(s);
  }
  return game_data::reference_path_file({main, branch});
}

// The generated data with a branched reference-path file for the first track, in the edition
// whose tracks read every file, run on until the cabinet has its number.
class NewerGameReferencePaths : public ::testing::Test {
protected:
  void SetUp() override {
    write_game_data(data_.path(), GameDataGames::neov);
    const std::vector<std::uint8_t> file = branched_reference_file();
    std::ofstream(data_.path() / neov_set_folder / "XPATH" / "xpath1.rwm", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    GameRunnerOptions options{.game = 2, .data_root = data_.path()};
    options.configure = [](Config& config) { config.neov_gameplay.variant = GameVariant::neovisse; };
    runner_ = std::make_unique<GameRunner>(std::move(options));
    ASSERT_TRUE(run_until_cabinet_numbered(*runner_));
  }

  // The attract mode goes on to a demo race step other than the one it shows, whose race goes to
  // `track`, and runs that race a little.
  void run_demo_race_on(std::int32_t track) {
    neov::demo_race_state.first_track_drawn = 1;
    neov::demo_race_state.last_track = (track + 6) % 7;
    neov::attract_step = neov::attract_state.shown_step == 13 ? 33 : 13;
    game::set_countdown(20000);
    ASSERT_TRUE(runner_->run_until(
        [track] {
          return game::current_track == track && game::race_simulation_running == 1 &&
                 !neov::demo_race_loading();
        },
        3000));
    runner_->run_ticks(40);
  }

  // The branch starts and ends where the first track's own measure puts its first and last samples.
  static void expect_branch_measured_on_the_first_track() {
    ASSERT_EQ(game::current_track, 0);
    ASSERT_EQ(neov::reference_paths.branches.size(), 1u);
    const neov::ReferenceBranch& branch = neov::reference_paths.branches[0];
    const neov::ZPath& z = neov::reference_paths.path;
    const auto p = static_cast<std::size_t>(branch.path);
    const float start = neov::track_distance_with(neov::zpath_sample(z, z.path_start[p]).position, false);
    const float end =
        neov::track_distance_with(neov::zpath_sample(z, z.path_start[p + 1] - 1).position, false);
    ASSERT_NE(start, neov::off_track_distance);
    EXPECT_FLOAT_EQ(branch.start_distance, start);
    EXPECT_FLOAT_EQ(branch.length, neov::wrap_track_distance(start, end));
  }

  TempDir data_{"tvl-branches"};
  std::unique_ptr<GameRunner> runner_;
};

// A player's race after a demo race on another track measures its reference branches on its own
// track.
TEST_F(NewerGameReferencePaths, ARaceAfterADemoElsewhereMeasuresItsBranchesOnItsOwnTrack) {
  ASSERT_NO_FATAL_FAILURE(run_demo_race_on(3));
  ASSERT_NO_FATAL_FAILURE(load_first_track_race(*runner_));
  expect_branch_measured_on_the_first_track();
}

// A demo race after one on another track comes with no track select that would have set up its
// track's progress before the branches are measured.
TEST_F(NewerGameReferencePaths, ADemoRaceAfterADemoElsewhereMeasuresItsBranchesOnItsOwnTrack) {
  ASSERT_NO_FATAL_FAILURE(run_demo_race_on(3));
  ASSERT_NO_FATAL_FAILURE(run_demo_race_on(0));
  EXPECT_EQ(game::demo_race, 1);
  expect_branch_measured_on_the_first_track();
}

} // namespace
} // namespace tvl::test
