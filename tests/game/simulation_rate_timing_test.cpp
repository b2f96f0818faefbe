// Simulation thread: the tick rate of each game, from the gaps between tick starts.
#include "core/app_globals.hpp"
#include "game/simulation_thread.hpp"
#include "platform/thread_priority.hpp"

#include "support/eventually.hpp"
#include "support/thread_wakeups.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tvl::game {
namespace {

struct ActiveGame {
  explicit ActiveGame(std::uint8_t g) { active_game = g; }
  ~ActiveGame() { active_game = 0; }
};

// What load cannot change: a busy machine only makes ticks late, never early. Every tick is due
// a whole number of periods after the first, which falls due only after the thread has started,
// and a late thread catches up with ticks at least 0.5 ms apart. So each tick starts no earlier
// than its count of periods after the start, and no two ticks come closer than that floor. How
// close the thread keeps to its period on a busy machine is a rate, which the tick cadence
// benchmark measures; the catch-up after a late tick is the schedule's, checked tick by tick
// without a clock.
class TickRate : public ::testing::TestWithParam<std::pair<std::uint8_t, double>> {};

TEST_P(TickRate, NeverRunsAheadOfTheGamesPeriod) {
  const auto [game, hz] = GetParam();
  ActiveGame active(game);
  constexpr std::size_t samples = 200;
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> starts;
  starts.reserve(samples);
  std::atomic<std::size_t> ticks{0};
  std::atomic<int> wrong_game{0};
  SimulationThread sim(nullptr, mutex, [&](Runtime*, std::uint8_t g) {
    if (g != game) ++wrong_game;
    if (starts.size() < samples) starts.push_back(std::chrono::steady_clock::now());
    ++ticks;
  });
  const auto started = std::chrono::steady_clock::now();
  sim.start();
  const auto ticked = [&ticks] { return ticks.load(); };
  EXPECT_TRUE(test::eventually_while_moving([&] { return ticked() >= samples; }, ticked))
      << "the simulation thread stopped ticking in a minute the program had to run";
  sim.request_stop();
  sim.join();
  ASSERT_EQ(starts.size(), samples) << "the thread kept ticking";

  const std::chrono::duration<double> period(1.0 / hz);
  std::size_t ahead = samples;
  double shortest = period.count();
  for (std::size_t i = 0; i < samples; ++i) {
    if (ahead == samples && starts[i] - started < period * double(i)) ahead = i;
    if (i > 0)
      shortest = std::min(shortest, std::chrono::duration<double>(starts[i] - starts[i - 1]).count());
  }
  EXPECT_EQ(ahead, samples) << "tick " << ahead << " started ahead of game " << int(game) << "'s period";
  EXPECT_GE(shortest, 0.00045) << "ticks came closer than the thread's floor";
  EXPECT_EQ(wrong_game.load(), 0);
}

// The pace of the game is the ticks': the thread asks to run ahead of ordinary threads, as the
// audio threads do, where the system allows it.
TEST(SimulationThread, RunsAheadOfOrdinaryThreads) {
  bool allowed = false;
  std::thread([&] { allowed = platform::raise_thread_priority(); }).join();
  if (!allowed) GTEST_SKIP() << "this system does not let a thread raise its priority";
  ActiveGame active(2);
  std::mutex mutex;
  SimulationThread sim(nullptr, mutex, [](Runtime*, std::uint8_t) {});
  sim.start();
  std::optional<int> nice;
  EXPECT_TRUE(test::eventually([&] { return (nice = test::thread_nice("TvlSimulation")) && *nice < 0; }))
      << "nice " << nice.value_or(0);
  sim.request_stop();
  sim.join();
}

INSTANTIATE_TEST_SUITE_P(Games, TickRate,
                         ::testing::Values(std::pair<std::uint8_t, double>{1, 200.0},
                                           std::pair<std::uint8_t, double>{2, 250.0}));

} // namespace
} // namespace tvl::game
