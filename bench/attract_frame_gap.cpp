// The longest frame of each game's attract mode, drawn every frame through the program's own
// frame loop on the generated data set, from the boot through the load of the attract's first
// demo race and two seconds of it: what a player sees as a freeze. The game clock is the game
// runner's test clock, so the figure is the program's own wall time per frame (the runner's waits
// for the upload thread are not in it). Counters: longest_ms, at_frame and frames; the same of the
// frames before the demo race began (the attract's screens alone): screens_longest_ms and
// screens_at_frame; and each in the main thread's CPU time, which a loaded machine does not
// stretch: cpu_ms, cpu_at_frame, screens_cpu_ms and screens_cpu_at_frame.
//
//   bash scripts/with-test-env.sh env TARNVALE_VALIDATION=0 build-test/bench/tvl_benchmarks
//   --benchmark_filter=BM_AttractLongestFrame
#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/app_globals.hpp"
#include "game/race_state.hpp"
#include "support/game_runner.hpp"

namespace {

void BM_AttractLongestFrame(benchmark::State& state) {
  const auto game = static_cast<std::uint8_t>(state.range(0));
  for (auto _ : state) {
    tvl::test::GameRunnerOptions options;
    options.game = game;
    options.draw_every_frame = true;
    tvl::test::GameRunner runner(options);
    // The older game's first demo race starts about 6 s after the boot, the newer's about 30 s.
    const std::uint64_t limit = game == 1 ? 4000 : 12000;
    std::uint64_t demo_started = 0;
    // The longest frame of the attract screens alone, before the demo race's load.
    double screens_longest_ms = 0.0;
    std::uint64_t screens_longest_at = 0;
    double screens_cpu_ms = 0.0;
    std::uint64_t screens_cpu_at = 0;
    const bool reached = runner.run_until(
        [&] {
          if (demo_started == 0 && tvl::game::demo_race != 0) {
            demo_started = runner.frames();
            screens_longest_ms = double(runner.longest_frame_step().count()) / 1e6;
            screens_longest_at = runner.longest_frame_step_index();
            screens_cpu_ms = double(runner.longest_frame_cpu().count()) / 1e6;
            screens_cpu_at = runner.longest_frame_cpu_index();
          }
          return demo_started != 0 && runner.frames() > demo_started + 125;
        },
        limit);
    if (!reached) {
      state.SkipWithError("no demo race started in the attract mode");
      return;
    }
    state.counters["longest_ms"] = double(runner.longest_frame_step().count()) / 1e6;
    state.counters["at_frame"] = double(runner.longest_frame_step_index());
    state.counters["demo_frame"] = double(demo_started);
    state.counters["screens_longest_ms"] = screens_longest_ms;
    state.counters["screens_at_frame"] = double(screens_longest_at);
    state.counters["cpu_ms"] = double(runner.longest_frame_cpu().count()) / 1e6;
    state.counters["cpu_at_frame"] = double(runner.longest_frame_cpu_index());
    state.counters["screens_cpu_ms"] = screens_cpu_ms;
    state.counters["screens_cpu_at_frame"] = double(screens_cpu_at);
    state.counters["frames"] = double(runner.frames());
  }
}

} // namespace

BENCHMARK(BM_AttractLongestFrame)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond);
