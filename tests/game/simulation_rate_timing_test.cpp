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

// A loaded machine makes ticks late, and the thread then catches up on its schedule with ticks at
// least 0.5 ms apart. So: no gap under that floor, the whole run never faster than the period
// (only the first tick's lateness can shorten it), and the shortest gap no longer than the period.
class TickRate : public ::testing::TestWithParam<std::pair<std::uint8_t, double>> {};

TEST_P(TickRate, MatchesTheGamesPeriod) {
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
  sim.start();
  const auto ticked = [&ticks] { return ticks.load(); };
  EXPECT_TRUE(test::eventually_while_moving([&] { return ticked() >= samples; }, ticked))
      << "the simulation thread stopped ticking for a minute";
  sim.request_stop();
  sim.join();
  ASSERT_EQ(starts.size(), samples) << "the thread kept ticking";

  std::vector<double> gaps;
  for (std::size_t i = 1; i < starts.size(); ++i)
    gaps.push_back(std::chrono::duration<double>(starts[i] - starts[i - 1]).count());
  const double shortest = *std::min_element(gaps.begin(), gaps.end());
  const double period = 1.0 / hz;
  EXPECT_GE(shortest, 0.00045) << "ticks came closer than the thread's floor";
  const double span = std::chrono::duration<double>(starts.back() - starts.front()).count();
  EXPECT_GE(span, period * 0.9 * double(samples - 1))
      << "ticks came faster than game " << int(game) << "'s period";
  EXPECT_LE(shortest, period * 1.1) << "no tick came at game " << int(game) << "'s period";
  EXPECT_EQ(wrong_game.load(), 0);
}

// A tick that starts late, as on a machine whose cores the driver's threads hold, leaves the
// later ticks on their schedule: the thread catches up instead of running every later tick late,
// which would slow the race against the wall clock.
TEST_P(TickRate, CatchesUpAfterALateTick) {
  const auto [game, hz] = GetParam();
  ActiveGame active(game);
  const auto period = std::chrono::duration<double>(1.0 / hz);
  constexpr std::size_t samples = 60;
  constexpr std::size_t stalled = 10;
  const auto stall = period * 8;
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> starts;
  starts.reserve(samples);
  std::atomic<std::size_t> ticks{0};
  SimulationThread sim(nullptr, mutex, [&](Runtime*, std::uint8_t) {
    if (starts.size() < samples) starts.push_back(std::chrono::steady_clock::now());
    if (starts.size() == stalled) std::this_thread::sleep_for(stall);
    ++ticks;
  });
  sim.start();
  const auto ticked = [&ticks] { return ticks.load(); };
  EXPECT_TRUE(test::eventually_while_moving([&] { return ticked() >= samples; }, ticked));
  sim.request_stop();
  sim.join();
  ASSERT_EQ(starts.size(), samples);
  // Counted from the tick after the stall, so the thread's start does not weigh in: the ticks
  // from there on come as far apart as their count says, not a stall's worth later.
  const std::chrono::duration<double> span = starts.back() - starts[stalled - 1];
  EXPECT_LT(span.count(), (period * double(samples - stalled) + stall * 0.5).count())
      << "the ticks after a late one kept its lateness: " << span.count() * 1000 << " ms for "
      << samples - stalled << " periods of " << period.count() * 1000 << " ms";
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
