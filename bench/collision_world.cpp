// Wheel-contact queries per second of the newer game's collision world on a generated track: a
// level road block whose grid is six levels deep (4096 cells) registered as the track's road, and
// 64 solid boxes beside it, with eight cars' four wheels moving a little each query so the cached
// grid cells climb and descend as in a race.
#include "game/road_data.hpp"
#include "support/road_file_writer.hpp"
#include "neov/collision_world.hpp"
#include "wheel_query_loop.hpp"

#include <benchmark/benchmark.h>

#include <sstream>

namespace {

using tvl::game::Vec3;

void load_track(int boxes) {
  tvl::neov::reset_world_object_pool();
  tvl::game::reset_node_pool();
  const auto bytes = tvl::test::road_block_bytes(tvl::test::grid_road_block(16000, 6, 80));
  std::istringstream in(std::string(bytes.begin(), bytes.end()), std::ios::binary);
  tvl::game::read_road_data(in, 2);
  for (int i = 0; i < boxes; ++i) {
    tvl::neov::BoxVolume box;
    box.init(nullptr, tvl::neov::BoxVolume::car_convention);
    box.centre = {float(i % 16) * 50.0f - 400.0f, 380.0f + float(i / 16) * 10.0f, 0.0f};
    box.half_extents = {4.0f, 4.0f, 2.0f};
    tvl::neov::register_collision_object(&box, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  tvl::neov::setup_track_collision();
}

template <typename Query>
void run(benchmark::State& state, Query query) {
  load_track(int(state.range(1)));
  const float step = float(state.range(0)) * 0.1f;
  std::array<tvl::game::CarSimRecord, 8> cars{};
  for (std::size_t c = 0; c < cars.size(); ++c) {
    cars[c].car_index = std::int16_t(c);
    cars[c].orientation.matrix = tvl::game::identity_matrix3;
  }
  tvl::bench::run_wheel_queries(state, cars, step, query);
  tvl::neov::reset_world_object_pool();
  tvl::game::reset_node_pool();
}

void wheel_surface_queries(benchmark::State& state) {
  run(state, [](tvl::game::CarSimRecord& car, Vec3 p, std::size_t w) {
    Vec3 contact;
    std::int32_t kind = 0;
    tvl::game::Matrix3 frame;
    tvl::neov::wheel_surface_contact(car, w, false, p, contact, kind, frame);
    benchmark::DoNotOptimize(contact);
  });
}

void contact_force_queries(benchmark::State& state) {
  run(state, [](tvl::game::CarSimRecord& car, Vec3 p, std::size_t w) {
    tvl::game::Matrix3 frame;
    benchmark::DoNotOptimize(tvl::neov::wheel_contact_force(car, p, {10.0f, 1.0f, 0.5f}, frame, w));
  });
}

} // namespace

// Steps of 0.4 world units (a car at 100 ft/s per newer-game tick) and of 20 (far jumps); the
// road alone and with 64 boxes.
BENCHMARK(wheel_surface_queries)->Args({4, 0})->Args({200, 0})->Args({4, 64});
BENCHMARK(contact_force_queries)->Args({4, 0})->Args({4, 64});
