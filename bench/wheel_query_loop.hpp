// The timed loop of the wheel-query benchmarks: eight cars' four wheels spread over a generated
// track, moving along it by a step each pass so cached grid cells climb and descend as in a race.
#pragma once

#include "game/car_records.hpp"
#include "game/vec3.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>

namespace tvl::bench {

template <typename Query>
void run_wheel_queries(benchmark::State& state, std::array<game::CarSimRecord, 8>& cars, float step,
                       Query query) {
  float along = 0.0f;
  for (auto _ : state) {
    along = along > 390.0f ? -390.0f : along + step;
    for (std::size_t c = 0; c < cars.size(); ++c) {
      for (std::size_t w = 0; w < 4; ++w) {
        const game::Vec3 p{along + float(w & 1) * 9.0f, float(c) * 40.0f - 160.0f + float(w >> 1) * 6.0f,
                           2.2f};
        query(cars[c], p, w);
      }
    }
  }
  state.counters["wheel_queries_per_second"] =
      benchmark::Counter(double(state.iterations()) * 32.0, benchmark::Counter::kIsRate);
}

} // namespace tvl::bench
