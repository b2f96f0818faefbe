// How closely the simulation thread holds each game's tick rate (200 ticks a second for the
// older game, 250 for the newer) with an empty tick, beside the target; the tests check only the
// gaps between ticks, which a loaded machine cannot shorten.
#include "core/app_globals.hpp"
#include "game/simulation_thread.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

void simulation_tick_rate(benchmark::State& state) {
  const auto game = static_cast<std::uint8_t>(state.range(0));
  tvl::active_game = game;
  std::mutex mutex;
  std::atomic<int> ticks{0};
  tvl::game::SimulationThread sim(nullptr, mutex, [&ticks](tvl::game::Runtime*, std::uint8_t) { ++ticks; });
  sim.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the thread waits 50 ms first
  double total_ticks = 0.0, total_seconds = 0.0;
  for (auto _ : state) {
    const int before = ticks.load();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const int after = ticks.load();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(seconds);
    total_ticks += after - before;
    total_seconds += seconds;
  }
  sim.request_stop();
  sim.join();
  tvl::active_game = 0;
  state.counters["ticks_per_second"] = total_ticks / total_seconds;
  state.counters["target"] = game == 1 ? 200.0 : 250.0;
  state.SetLabel(game == 1 ? "older game" : "newer game");
}

} // namespace

BENCHMARK(simulation_tick_rate)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
