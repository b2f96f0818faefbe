// The newer game's simulation tick of a race of eight cars (the player and seven computer cars on
// their grid), beside its 4000 µs budget.
#include "core/app_globals.hpp"
#include "game/drone_paths.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/surface_query.hpp"
#include "neov/car_ticks.hpp"
#include "neov/game_modes.hpp"
#include "neov/race_seams.hpp"

#include <benchmark/benchmark.h>

#include <mutex>

namespace {

void eight_car_race_tick(benchmark::State& state) {
  using namespace tvl;
  // Process-wide state, put back to 0 at the end so that benchmarks run later in the same program
  // don't inherit it.
  active_game.store(2);
  game::PlaneSurface plane = game::PlaneSurface::level(0.0f);
  // The global points at a local of this function, so it must be cleared before returning.
  game::surface_query = &plane;
  auto& path = game::drone_paths[0];
  path.header.node_count = 40;
  path.header.last_node = 39;
  for (std::size_t n = 0; n < 40; ++n) path.nodes[n].position = {0.0f, 25.0f * static_cast<float>(n), 0.0f};
  game::game_mode = neov::mode_race;
  neov::assign_solo_race_slots(7);
  neov::reset_car_records();
  std::mutex mutex;
  for (std::size_t c = 0; c < game::race_car_count; ++c) neov::restart_car(mutex, 0, c);
  for (auto& car : game::car_sim_records) car.accelerator = 0.6f;
  std::int64_t t = game::clock_ticks();
  for (auto _ : state) {
    // Time is advanced by hand, so every iteration asks for the same 400-tick step however long
    // the previous one really took.
    t += 400;
    neov::run_simulation_tick(t);
  }
  state.counters["ticks_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // A constant, reported beside the measured time, which is also in microseconds.
  state.counters["budget_us"] = 4000.0;
  game::surface_query = nullptr;
  active_game.store(0);
}

} // namespace

BENCHMARK(eight_car_race_tick)->Unit(benchmark::kMicrosecond);
