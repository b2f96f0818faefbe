// The newer game's players file written when a name entry is finished: players.rwm and scores.rwm
// written through temporary files with fsync, on the frame thread; a 60 Hz frame has 16 ms. A
// full table is the largest file the game writes.
//
//   build-test/bench/tvl_benchmarks --benchmark_filter=BM_PlayersSave
#include <benchmark/benchmark.h>

#include "core/config.hpp"
#include "core/save_data_folder.hpp"
#include "neov/player_table.hpp"
#include "neov/players_file.hpp"
#include "neov/record_globals.hpp"
#include "support/temp_dir.hpp"

#include <algorithm>
#include <string>

namespace tvl {
namespace {

void BM_PlayersSaveAfterNameEntry(benchmark::State& state) {
  ::tvl::test::TempDir dir{"bench-players"};
  Config config(dir.path() / "tarnvale.toml", true);
  SaveDataFolder folder(config);
  neov::records_save_folder = &folder;
  neov::players_file_locked = 0;
  neov::player_table.loaded = 1;
  neov::player_table.count = neov::player_table_size;
  for (std::int32_t i = 0; i < neov::player_table_size; ++i) {
    neov::PlayerProfile& p = neov::player_table.slots[static_cast<std::size_t>(i)];
    p = {};
    const std::string phone = std::to_string(1000000 + i);
    std::copy_n(phone.begin(), phone.size(), p.phone.begin());
    p.name[0] = 'P';
    p.last_used = 1440;
    p.update_checksum();
  }
  for (auto _ : state) {
    // What the finished entry changed: the name of the signed-in player.
    neov::player_table.slots[0].name[1] = static_cast<char>('A' + state.iterations() % 26);
    neov::save_players_if_changed();
  }
  neov::player_table.loaded = 0;
  neov::player_table.count = 0;
  neov::records_save_folder = nullptr;
}
BENCHMARK(BM_PlayersSaveAfterNameEntry)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tvl
