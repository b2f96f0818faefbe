// The newer game's attract mode, the start of a game included, stands still until the link has
// given the cabinet its number, about 1.5 s after the game starts: a runner test that starts a game
// or shows an attract step first runs on until then. And the player's race most runner tests start
// from it.
#pragma once

#include "game/race_state.hpp"
#include "neov/game_modes.hpp"
#include "neov/link_slots.hpp"
#include "neov/select_requests.hpp"
#include "core/config.hpp"
#include "support/game_data.hpp"
#include "support/game_runner.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>

namespace tvl::test {

// Whether the number came within about 4 s of test clock.
inline bool run_until_cabinet_numbered(GameRunner& runner) {
  return runner.run_until([] { return neov::link_cabinet.cabinet_number_negotiated(); }, 1000);
}

// One track file of the newer data set as a drive may hold it: missing, or one byte longer than
// it should be; whether the race goes on without it, and whether the window names it.
struct NewerTrackFileCase {
  const char* file; // below the set folder
  bool missing;
  bool race_runs;
  bool named;
};

// Test names tell the file and what was done to it.
inline void PrintTo(const NewerTrackFileCase& c, std::ostream* os) {
  *os << c.file << (c.missing ? " missing" : " one byte too long");
}

// The newer game on its generated data set, written to `data` with that file damaged, in the
// edition whose tracks read every file, run on until the cabinet has its number.
inline std::unique_ptr<GameRunner> start_with_damaged_track_file(const std::filesystem::path& data,
                                                                 const NewerTrackFileCase& c) {
  write_game_data(data, GameDataGames::neov);
  const std::filesystem::path file = data / neov_set_folder / c.file;
  if (c.missing) {
    EXPECT_TRUE(std::filesystem::remove(file));
  } else {
    std::ofstream(file, std::ios::binary | std::ios::app).put('\0');
  }
  GameRunnerOptions options{.game = 2, .data_root = data};
  options.configure = [](Config& config) { config.neov_gameplay.variant = GameVariant::neovisse; };
  auto runner = std::make_unique<GameRunner>(std::move(options));
  EXPECT_TRUE(run_until_cabinet_numbered(*runner));
  return runner;
}

// From the attract mode a player's start into a race of `laps` on the track (0-based) with the
// automatic, loaded: it waits on the grid for its countdown. at_track_select, when given, runs on
// the track select before the track is chosen.
inline void load_track_race(GameRunner& runner, std::int32_t track, std::int32_t laps,
                            const std::function<void()>& at_track_select = {}) {
  ASSERT_TRUE(run_until_cabinet_numbered(runner));
  neov::track_laps_options[1][static_cast<std::size_t>(track)] = laps;
  neov::request_player_start();
  runner.run_ticks(8);
  ASSERT_EQ(game::game_mode, neov::mode_track_select);
  if (at_track_select) ASSERT_NO_FATAL_FAILURE(at_track_select());
  neov::request_track(track);
  neov::request_transmission(true);
  ASSERT_TRUE(runner.run_until_loaded([] { return game::game_mode == neov::mode_load_race; },
                                      [] { return game::game_mode == neov::mode_pre_race; }, 40000));
}

// The same for a one-lap race on the first track.
inline void load_first_track_race(GameRunner& runner, const std::function<void()>& at_track_select = {}) {
  load_track_race(runner, 0, 1, at_track_select);
}

// The same race run on through its countdown until it starts.
inline void start_first_track_race(GameRunner& runner, const std::function<void()>& at_track_select = {}) {
  ASSERT_NO_FATAL_FAILURE(load_first_track_race(runner, at_track_select));
  ASSERT_TRUE(runner.run_until([] { return game::game_mode == neov::mode_race; }, 2000));
}

} // namespace tvl::test
