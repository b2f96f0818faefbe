// The older game's sound work of one simulation tick: a positional update with seven opponents
// and busy proximity sources, and the drain of a ring of waiting commands into the registry.
#include "audio/cgm/command_buffer_registry.hpp"
#include "cgm/positional_sound.hpp"
#include "cgm/sound_calls.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace tvl::cgm;

struct RegistryWithBuffers {
  RegistryWithBuffers() {
    for (std::uint8_t handler : {4, 6, 7, 9}) registry.add_buffer(handler, 0);
  }
  CommandBufferRegistry registry;
};

void BM_CgmPositionalUpdate(benchmark::State& state) {
  RegistryWithBuffers board;
  allocate_proximity_channels();
  allocate_car_loop_channels();
  tvl::game::car_count = 8;
  tvl::game::game_mode = 8;
  for (std::size_t slot = 0; slot < 8; ++slot) {
    tvl::game::CarSimRecord& car = tvl::game::car_sim_records[slot];
    car.active = 1;
    car.reset_countdown = -1;
    car.car_index = static_cast<std::int16_t>(slot);
    car.position = {static_cast<float>(slot) * 7.0f, static_cast<float>(slot) * -3.0f, 0.0f};
    car.world_velocity = {30.0f, 4.0f, 0.0f};
  }
  update_sound_rate_dividers(0);
  reset_positional_sounds();
  for (int i = 0; i < 19; ++i) add_proximity_sound(0x8060, static_cast<float>(i * 10), 0, 0, 40);
  positional_sound.ramp = 2048;
  positional_sound.warm_up = 16;
  for (auto _ : state) {
    tvl::game::millisecond_clock += 10;
    // The listener walks through the sources, so they start and stop.
    tvl::game::car_sim_records[0].position.y = static_cast<float>(tvl::game::millisecond_clock.load() % 200);
    update_positional_sounds(true, false);
    flush_sound_queue();
  }
}
BENCHMARK(BM_CgmPositionalUpdate);

void BM_CgmDrainRing(benchmark::State& state) {
  RegistryWithBuffers board;
  const std::array<std::uint16_t, 4> loop{0x8073, 28 * 128, 512, 100};
  for (auto _ : state) {
    append_sound_command(std::array<std::uint16_t, 1>{0x8083});
    for (int i = 0; i < state.range(0); ++i) queue_sound_command(loop);
    flush_sound_queue();
  }
  state.SetItemsProcessed(state.iterations() * (state.range(0) + 1));
}
BENCHMARK(BM_CgmDrainRing)->Arg(16)->Arg(1024);

} // namespace
