// Simulation thread: the tick rate of each game, measured over a wall-clock interval.
#include "app/app_globals.hpp"
#include "game/simulation_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace tvl::game {
namespace {

struct ActiveGame {
  explicit ActiveGame(std::uint8_t g) { active_game = g; }
  ~ActiveGame() { active_game = 0; }
};

// Counts ticks over a wall-clock interval and checks the game's rate.
class TickRate : public ::testing::TestWithParam<std::pair<std::uint8_t, double>> {};

TEST_P(TickRate, MatchesTheGamesPeriod) {
  const auto [game, hz] = GetParam();
  ActiveGame active(game);
  std::mutex mutex;
  std::atomic<int> ticks{0};
  std::atomic<int> wrong_game{0};
  SimulationThread sim(nullptr, mutex, [&](Application*, std::uint8_t g) {
    if (g != game) ++wrong_game;
    ++ticks;
  });
  sim.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(150)); // the thread waits 50 ms first
  const int before = ticks.load();
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const int after = ticks.load();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  sim.request_stop();
  sim.join();
  const double rate = (after - before) / seconds;
  EXPECT_NEAR(rate, hz, hz * 0.15) << "ticks per second for game " << int(game);
  EXPECT_EQ(wrong_game.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Games, TickRate,
                         ::testing::Values(std::pair<std::uint8_t, double>{1, 200.0},
                                           std::pair<std::uint8_t, double>{2, 250.0}));

} // namespace
} // namespace tvl::game
