// Wheel-contact queries per second of the older game's road queries on a generated track: a
// level road whose grid is six levels deep (4096 cells), with eight cars' four wheels moving a
// little each query so the cached grid cells climb and descend as in a race.
#include "cgm/road_surface.hpp"
#include "game/road_data.hpp"
#include "game/road_file_writer.hpp"

#include <benchmark/benchmark.h>

#include <sstream>

namespace {

using tvl::game::Vec3;

void load_track() {
  const auto bytes = tvl::test::road_block_bytes(tvl::test::grid_road_block(16000, 6, 80));
  std::istringstream in(std::string(bytes.begin(), bytes.end()), std::ios::binary);
  tvl::game::read_road_data(in, 1);
}

// Eight cars' four wheels spread over the track, stepping along it by step world units a query.
template <typename Query>
void run(benchmark::State& state, float step, Query query) {
  load_track();
  std::array<tvl::game::CarSimRecord, 8> cars{};
  for (auto& car : cars) car.road_cursor.fill(tvl::game::current_road_block->grid.data());
  float along = 0.0f;
  for (auto _ : state) {
    along = along > 390.0f ? -390.0f : along + step;
    for (std::size_t c = 0; c < cars.size(); ++c) {
      for (std::size_t w = 0; w < 4; ++w) {
        const Vec3 p{along + float(w & 1) * 9.0f, float(c) * 40.0f - 160.0f + float(w >> 1) * 6.0f, 2.2f};
        query(cars[c], p, w);
      }
    }
  }
  state.counters["wheel_queries_per_second"] =
      benchmark::Counter(double(state.iterations()) * 32.0, benchmark::Counter::kIsRate);
  tvl::game::reset_node_pool();
}

void road_contact_queries(benchmark::State& state) {
  run(state, float(state.range(0)) * 0.1f, [](tvl::game::CarSimRecord& car, Vec3 p, std::size_t w) {
    Vec3 offset;
    std::int32_t kind = 0;
    tvl::game::Matrix3 frame;
    tvl::cgm::road_contact(car, p, offset, kind, frame, w);
    benchmark::DoNotOptimize(offset);
  });
}

void contact_force_queries(benchmark::State& state) {
  run(state, float(state.range(0)) * 0.1f, [](tvl::game::CarSimRecord& car, Vec3 p, std::size_t w) {
    tvl::game::Matrix3 frame;
    benchmark::DoNotOptimize(tvl::cgm::wheel_contact_force(car, p, {10.0f, 1.0f, 0.5f}, frame, w));
  });
}

} // namespace

// Steps of 0.5 world units (a car at 100 ft/s per older-game tick) and of 20 (far jumps).
BENCHMARK(road_contact_queries)->Arg(5)->Arg(200);
BENCHMARK(contact_force_queries)->Arg(5)->Arg(200);
BENCHMARK_MAIN();
