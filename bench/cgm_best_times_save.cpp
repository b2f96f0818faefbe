// The older game's best-times save at a race's end and at a name's commit: the file read back, one
// track's block replaced and the whole file written through a temporary file with fsync, on the
// frame thread; a 60 Hz frame has 16 ms.
//
//   build-test/bench/tvl_benchmarks --benchmark_filter=BM_BestTimes
#include <benchmark/benchmark.h>

#include "cgm/best_times_file.hpp"
#include "core/config.hpp"
#include "core/save_data_folder.hpp"
#include "support/temp_dir.hpp"

namespace tvl {
namespace {

void BM_BestTimesSave(benchmark::State& state) {
  test::TempDir dir{"bench-best-times"};
  Config config(dir.path() / "tarnvale.toml", true);
  SaveDataFolder folder(config);
  cgm::load_best_times(folder);
  for (auto _ : state) cgm::save_best_times(folder, 2);
}
BENCHMARK(BM_BestTimesSave)->Unit(benchmark::kMillisecond);

void BM_BestTimesLoad(benchmark::State& state) {
  test::TempDir dir{"bench-best-times"};
  Config config(dir.path() / "tarnvale.toml", true);
  SaveDataFolder folder(config);
  cgm::load_best_times(folder);
  for (auto _ : state) cgm::load_best_times(folder);
}
BENCHMARK(BM_BestTimesLoad)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tvl
