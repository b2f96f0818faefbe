// The older game's best-times save at a race's end and at a name's commit: the file read back, one
// track's block replaced and the whole file written through a temporary file with fsync, on the
// save's own thread; the frame that asks for it only copies the track's block (a 60 Hz frame has
// 16 ms). BM_BestTimesSave measures the whole save, BM_BestTimesSaveInFrame what the frame pays.
//
//   build-test/bench/tvl_benchmarks --benchmark_filter=BM_BestTimes
#include <benchmark/benchmark.h>

#include "cgm/best_times_file.hpp"
#include "core/config.hpp"
#include "core/save_data_folder.hpp"
#include "support/temp_dir.hpp"

namespace tvl {
namespace {

// A save of track 2 into a new save folder's file; `in_frame` times only the frame's part of it.
void best_times_save(benchmark::State& state, bool in_frame) {
  test::TempDir dir{"bench-best-times"};
  Config config(dir.path() / "tarnvale.toml", true);
  SaveDataFolder folder(config);
  cgm::load_best_times(folder);
  for (auto _ : state) {
    cgm::save_best_times(folder, 2);
    if (in_frame) state.PauseTiming();
    cgm::wait_for_best_times_saves();
    if (in_frame) state.ResumeTiming();
  }
}

void BM_BestTimesSave(benchmark::State& state) { best_times_save(state, false); }
BENCHMARK(BM_BestTimesSave)->Unit(benchmark::kMillisecond);

void BM_BestTimesSaveInFrame(benchmark::State& state) { best_times_save(state, true); }
// A fixed count: each iteration's untimed wait for the disk is thousands of times its timed part.
BENCHMARK(BM_BestTimesSaveInFrame)->Unit(benchmark::kMicrosecond)->Iterations(200);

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
