// Wheel-contact queries per second of the older game's road queries on a generated track: a
// level road whose grid is six levels deep (4096 cells), with eight cars' four wheels moving a
// little each query so the cached grid cells climb and descend as in a race.
#include "cgm/road_surface.hpp"
#include "game/road_data.hpp"
#include "support/road_file_writer.hpp"
#include "wheel_query_loop.hpp"

#include <benchmark/benchmark.h>

#include <sstream>

namespace {

using tvl::game::Vec3;

void load_road() {
  const auto bytes = tvl::test::road_block_bytes(tvl::test::grid_road_block(16000, 6, 80));
  std::istringstream in(std::string(bytes.begin(), bytes.end()), std::ios::binary);
  tvl::game::read_road_data(in, 1);
}

// Times the queries on a freshly loaded road, every wheel cache starting at the grid's root.
template <typename Query>
void run_road_queries(benchmark::State& state, float step, Query query) {
  load_road();
  std::array<tvl::game::CarSimRecord, 8> cars{};
  for (auto& car : cars) car.road_cursor.fill(tvl::game::current_road_block->grid.data());
  tvl::bench::run_wheel_queries(state, cars, step, query);
  tvl::game::reset_node_pool();
}

void road_contact_queries(benchmark::State& state) {
  run_road_queries(state, float(state.range(0)) * 0.1f,
                   [](tvl::game::CarSimRecord& car, Vec3 p, std::size_t w) {
                     Vec3 offset;
                     std::int32_t kind = 0;
                     tvl::game::Matrix3 frame;
                     tvl::cgm::road_contact(car, p, offset, kind, frame, w);
                     benchmark::DoNotOptimize(offset);
                   });
}

void road_contact_force_queries(benchmark::State& state) {
  run_road_queries(
      state, float(state.range(0)) * 0.1f, [](tvl::game::CarSimRecord& car, Vec3 p, std::size_t w) {
        tvl::game::Matrix3 frame;
        benchmark::DoNotOptimize(tvl::cgm::wheel_contact_force(car, p, {10.0f, 1.0f, 0.5f}, frame, w));
      });
}

} // namespace

// Steps of 0.5 world units (a car at 100 ft/s per older-game tick) and of 20 (far jumps).
BENCHMARK(road_contact_queries)->Arg(5)->Arg(200);
BENCHMARK(road_contact_force_queries)->Arg(5)->Arg(200);
