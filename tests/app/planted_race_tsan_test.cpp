// The ThreadSanitizer races' check of themselves: a race planted between the simulation tick and
// the frame code must be reported, so a game runner whose own hand-over orders the two threads
// again, or a lock of the threads the races bring in (the live clocks', the fonts', a game's
// beside the other's data) that does, cannot leave the races passing blind.
#include "game/game_entry.hpp"
#include "support/game_runner.hpp"
#include "support/threaded_race_options.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

namespace tvl::test {
namespace {

// Written by every tick under the simulation mutex and read by the frame after its game step,
// outside the mutex, with nothing of the program's to order the read before the next write.
std::uint32_t planted_tick_word = 0;

// Races the plant through a few frames of game `which`, booted as the races boot it with everything
// they run beside it, then ends the process: its exit status says whether the tool reported
// anything (it halts on the first report, or sets the status at the exit without halt_on_error).
[[noreturn]] void run_planted_race(std::uint8_t which) {
  {
    GameRunnerOptions options = threaded_race_options(which, true, true);
    options.simulation_tick = [which](game::Runtime& app) {
      game::game_entry(which).simulation_tick(app);
      ++planted_tick_word;
    };
    GameRunner runner(std::move(options));
    std::uint32_t seen = 0;
    for (int i = 0; i < 4; ++i) {
      runner.draw_frame({}, [&seen] { seen += planted_tick_word; });
      runner.run_ticks(10);
    }
    EXPECT_GT(seen, 0u);
  }
  std::exit(0);
}

// ThreadSanitizer's exit status when it has reported.
constexpr int reported_status = 66;

TEST(PlantedRaceDeathTest, ARaceBetweenTheTickAndTheFrameIsReportedInEitherGame) {
  // A new process runs the race: fork would copy this one's threads half-way.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const std::uint8_t which : {1, 2}) {
    SCOPED_TRACE("game " + std::to_string(which));
    EXPECT_EXIT(run_planted_race(which), ::testing::ExitedWithCode(reported_status),
                "ThreadSanitizer: data race.*planted_tick_word");
  }
}

} // namespace
} // namespace tvl::test
