// Simulation ticks per second for a race of eight cars on a plane, beside the tick budget of each
// game (5000 µs for the older game, 4000 µs for the newer).
#include "support/car_physics_rig.hpp"

#include <benchmark/benchmark.h>

namespace {

void eight_car_ticks(benchmark::State& state) {
  const bool newer = state.range(0) != 0;
  tvl::test::CarPhysicsRig rig(newer);
  for (std::size_t c = 0; c < tvl::game::race_car_count; ++c) {
    // Two rows of four, close enough that their contact tests run.
    auto& car = rig.place(c, {static_cast<float>(c / 4) * 14.0f, static_cast<float>(c % 4) * 7.0f, -0.75f});
    car.accelerator = 0.6f;
    car.steering_input = static_cast<std::int16_t>(c * 50);
  }
  for (auto _ : state) rig.tick();
  state.counters["ticks_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["budget_us"] = newer ? 4000.0 : 5000.0;
  state.SetLabel(newer ? "newer game" : "older game");
}

} // namespace

BENCHMARK(eight_car_ticks)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
