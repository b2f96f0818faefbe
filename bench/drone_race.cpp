// Simulation ticks of an older-game race with seven computer cars on a generated oval (their
// path following and controls, the car dynamics, and every third tick the frame's race
// services), beside the older game's tick budget of 5000 µs.
#include "support/drone_race.hpp"

#include <benchmark/benchmark.h>

namespace {

void seven_drone_ticks(benchmark::State& state) {
  tvl::test::DroneRace race;
  for (auto _ : state) race.tick();
  state.counters["ticks_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["budget_us"] = 5000.0;
}

} // namespace

BENCHMARK(seven_drone_ticks)->Unit(benchmark::kMicrosecond);
