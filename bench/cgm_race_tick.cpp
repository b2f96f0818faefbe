// The older game's race tick with eight cars (the player's car and seven computer cars simulated
// here, stepped by the tick's schedule) on a generated road and stadium of paths, beside the
// older game's tick budget of 5000 µs.
#include "cgm/race_state.hpp"
#include "cgm/simulation_tick.hpp"
#include "game/drone_control.hpp"
#include "game/race_state.hpp"
#include "game/road_data.hpp"
#include "support/road_file_writer.hpp"
#include "support/car_physics_rig.hpp"
#include "support/drone_track.hpp"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

namespace {

using namespace tvl;

// A level road over the whole stadium, read as the race loads it.
void load_flat_road() {
  RoadBlock b;
  test::set_block_name(b, "BENCH");
  constexpr std::int32_t half = 40000;
  test::add_root_with_shared_list(b, half, {0});
  b.polygons.push_back(
      test::level_polygon(0x0002, test::add_rect_outline(b, {-half, -half, 0}, 2 * half, 2 * half)));
  const test::RoadBytes bytes = test::road_block_bytes(b);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  game::reset_node_pool();
  game::read_road_data(in, 1);
}

void eight_car_race_ticks(benchmark::State& state) {
  test::CarPhysicsRig rig(false);
  load_flat_road();
  test::build_stadium_paths({}, 2, 8.0f, 25);
  game::car_race_records = {};
  game::car_count = 8;
  game::drone_car_list = {};
  cgm::local_drone_count = 7;
  for (std::uint16_t i = 0; i < 8; ++i) {
    game::race_car_list[i] = i;
    game::CarSimRecord& car = rig.place(i, {-40.0f - 30.0f * float(i), (i % 2 == 0) ? 4.0f : -4.0f, -0.75f});
    car.slot_kind = i == 0 ? 2 : 1;
    car.driven_here = i == 0 ? 0 : 1;
    car.drone_speed_factor = 1.0f;
    if (i == 0) continue;
    cgm::local_drone_list[i - 1u] = i;
    game::drone_car_list.cars[std::size_t(game::drone_car_list.count++)] = std::int16_t(i);
  }
  game::setup_drone_paths(false);
  cgm::drone_schedule_row = cgm::drone_schedule_row_for(cgm::local_drone_count);
  game::race_simulation_running = 1;
  std::int64_t t = 1000000;
  for (auto _ : state) {
    t += 500;
    cgm::step_race_cars(t);
  }
  state.counters["ticks_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["budget_us"] = 5000.0;
  game::reset_node_pool();
}

} // namespace

BENCHMARK(eight_car_race_ticks)->Unit(benchmark::kMicrosecond);
