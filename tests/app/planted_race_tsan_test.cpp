// The ThreadSanitizer races' check of themselves: a race planted between the simulation tick and
// the frame code must be reported, so a game runner whose own hand-over orders the two threads
// again cannot leave the races passing blind.
#include "game/game_entry.hpp"
#include "support/game_runner.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace tvl::test {
namespace {

// Written by every tick under the simulation mutex and read by the frame after its game step,
// outside the mutex, with nothing of the program's to order the read before the next write.
std::uint32_t planted_tick_word = 0;

// Races the plant through a few frames in the older game, then ends the process: its exit status
// says whether the tool reported anything (it halts on the first report, or sets the status at
// the exit without halt_on_error).
[[noreturn]] void run_planted_race() {
  {
    GameRunner runner({.game = 1, .width = 320, .height = 240, .simulation_tick = [](game::Runtime& app) {
                         game::game_entry(1).simulation_tick(app);
                         ++planted_tick_word;
                       }});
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

TEST(PlantedRaceDeathTest, ARaceBetweenTheTickAndTheFrameIsReported) {
  // A new process runs the race: fork would copy this one's threads half-way.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_planted_race(), ::testing::ExitedWithCode(reported_status),
              "ThreadSanitizer: data race.*planted_tick_word");
}

} // namespace
} // namespace tvl::test
